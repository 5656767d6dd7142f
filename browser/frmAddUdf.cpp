/*
 * Builds the dialog for a new user field and passes its input to the create action. The caption
 * box switches the OK button on and off, and OK reads the caption and the chosen type and calls
 * the action. The action's result decides whether the dialog closes, so the dialog itself knows
 * nothing of the database.
 */
#include "browser/widgets/AddUserFieldDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

AddUserFieldDialog::AddUserFieldDialog(CreateAction create, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_create(std::move(create))
{
    setObjectName(QStringLiteral("frmAddUdf"));
    setWindowTitle(tr("Добавление поля пользователя"));
    setModal(true);
    auto* label = new QLabel(tr("Название поля:"), this);
    m_txtUdfCaption = new QLineEdit(this);
    m_txtUdfCaption->setObjectName(QStringLiteral("txtUdfCaption"));
    // The same limit as in addUserField, so a typed caption cannot be refused there for its
    // length.
    m_txtUdfCaption->setMaxLength(63);
    label->setBuddy(m_txtUdfCaption);
    auto* frame = new QGroupBox(tr("Тип поля:"), this);
    frame->setObjectName(QStringLiteral("fraType"));
    // The four buttons share the frame as parent, which makes them exclude one another without a
    // button group.
    m_optTypeText = new QRadioButton(tr("Текстовый"), frame);
    m_optTypeText->setObjectName(QStringLiteral("optTypeText"));
    // One type is chosen from the start, so the user cannot confirm without a type.
    m_optTypeText->setChecked(true);
    m_optTypeNumber = new QRadioButton(tr("Числовой"), frame);
    m_optTypeNumber->setObjectName(QStringLiteral("optTypeNumber"));
    m_optTypeBoolean = new QRadioButton(tr("Да/Нет"), frame);
    m_optTypeBoolean->setObjectName(QStringLiteral("optTypeBoolean"));
    m_optTypeDate = new QRadioButton(tr("Дата"), frame);
    m_optTypeDate->setObjectName(QStringLiteral("optTypeDate"));
    auto* types = new QVBoxLayout(frame);
    for (QRadioButton* o : {m_optTypeText, m_optTypeNumber, m_optTypeBoolean, m_optTypeDate})
        types->addWidget(o);
    m_cmdOK = new QPushButton(tr("ОК"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    // The box starts empty and textChanged fires only on a change, so the starting state has to be
    // set by hand.
    m_cmdOK->setEnabled(false);
    auto* cancel = new QPushButton(tr("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Otherwise this button would become the default when it gets the focus, and Enter would
    // cancel instead of confirm.
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_txtUdfCaption);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // At least 300 pixels wide, more when the translated texts or fonts ask for it; the height
    // follows the contents.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));

    connect(m_txtUdfCaption, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_cmdOK->setEnabled(!t.isEmpty()); });
    connect(m_cmdOK, &QPushButton::clicked, this, &AddUserFieldDialog::ok);
    connect(cancel, &QPushButton::clicked, this, &AddUserFieldDialog::reject);
}

UdfType AddUserFieldDialog::chosenType() const
{
    if (m_optTypeNumber->isChecked())
        return UdfType::Number;
    if (m_optTypeBoolean->isChecked())
        return UdfType::YesNo;
    if (m_optTypeDate->isChecked())
        return UdfType::Date;
    // Text is the fallback when none of the other three is checked.
    return UdfType::Text;
}

void AddUserFieldDialog::ok()
{
    const QString caption = m_txtUdfCaption->text();
    if (caption.isEmpty())
        return;
    // With no action set, OK simply accepts, and the caller can read chosenType(). An action
    // returning false keeps the dialog open with the input intact for another try.
    if (!m_create || m_create(chosenType(), caption))
        accept();
}
