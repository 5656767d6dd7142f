/*
 * Asks for the caption and type of a new field and hands both to a callback supplied by the
 * caller. The constructor builds the widgets and wires them up: typing switches the OK button on
 * or off, and OK reads the chosen type and calls the callback. The callback's answer decides
 * whether the dialog closes, so the field is created while the dialog is still open.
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
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("txtUdfCaption"));
    m_caption->setMaxLength(63);
    label->setBuddy(m_caption);
    auto* frame = new QGroupBox(tr("Тип поля:"), this);
    frame->setObjectName(QStringLiteral("fraType"));
    // The four buttons share the frame as parent, which makes them exclusive: checking one
    // unchecks the others.
    m_typeText = new QRadioButton(tr("Текстовый"), frame);
    m_typeText->setObjectName(QStringLiteral("optTypeText"));
    m_typeText->setChecked(true);
    m_typeNumber = new QRadioButton(tr("Числовой"), frame);
    m_typeNumber->setObjectName(QStringLiteral("optTypeNumber"));
    m_typeBoolean = new QRadioButton(tr("Да/Нет"), frame);
    m_typeBoolean->setObjectName(QStringLiteral("optTypeBoolean"));
    m_typeDate = new QRadioButton(tr("Дата"), frame);
    m_typeDate->setObjectName(QStringLiteral("optTypeDate"));
    auto* types = new QVBoxLayout(frame);
    for (QRadioButton* o : {m_typeText, m_typeNumber, m_typeBoolean, m_typeDate})
        types->addWidget(o);
    m_ok = new QPushButton(tr("ОК"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    // The caption starts empty and textChanged has not fired yet, so the button must be disabled
    // by hand here.
    m_ok->setEnabled(false);
    auto* cancel = new QPushButton(tr("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_caption);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // Comes after the layout is filled, since the hint is computed from it; a hint of 240x200
    // gives 300x200.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));

    connect(m_caption, &QLineEdit::textChanged, this, [this](const QString& t) { m_ok->setEnabled(!t.isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, &AddUserFieldDialog::ok);
    connect(cancel, &QPushButton::clicked, this, &AddUserFieldDialog::reject);
}

// Text is the fallback, so a type button added later needs its own test here.
UdfType AddUserFieldDialog::chosenType() const
{
    if (m_typeNumber->isChecked())
        return UdfType::Number;
    if (m_typeBoolean->isChecked())
        return UdfType::YesNo;
    if (m_typeDate->isChecked())
        return UdfType::Date;
    return UdfType::Text;
}

void AddUserFieldDialog::ok()
{
    const QString caption = m_caption->text();
    if (caption.isEmpty())
        return;
    // When the callback returns false the dialog stays open with the input kept for another try;
    // an empty callback counts as success.
    if (!m_create || m_create(chosenType(), caption))
        accept();
}
