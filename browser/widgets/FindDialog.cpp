/*
 * Builds the find dialog and runs its searches over a FindTarget. Each time the window becomes
 * active, the field box is filled again from the target's visible columns. A search locks the
 * controls, records the text in the history, and passes the options and a cell reader to findRow;
 * a hit is shown through the target, a miss is reported to the user. The lock is released on
 * success and on a caught exception alike.
 */
#include "browser/widgets/FindDialog.h"

#include "browser/widgets/FindTarget.h"
#include "browser/data/StoredLayout.h"
#include "browser/widgets/LikeTipDialog.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

FindDialog::FindDialog(std::unique_ptr<FindTarget> target, WildcardRules rules, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_target(std::move(target)), m_rules(std::move(rules))
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(tr("Найти"));
    setModal(false);

    m_findWhatLabel = new QLabel(tr("Чт&о:"), this);
    m_findWhatLabel->setObjectName(QStringLiteral("lblFindWhat"));
    m_findWhat = new QComboBox(this);
    m_findWhat->setObjectName(QStringLiteral("cboFindWhat"));
    m_findWhat->setEditable(true);
    m_findWhat->setInsertPolicy(QComboBox::NoInsert);
    m_findWhatLabel->setBuddy(m_findWhat);
    m_label1 = new QLabel(tr("в поле:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("cboField"));
    m_label1->setBuddy(m_field);
    m_findNext = new QPushButton(tr("&Найти далее"), this);
    m_findNext->setObjectName(QStringLiteral("cmdFindNext"));
    m_findNext->setDefault(true);
    m_findNext->setEnabled(false);
    m_cancel = new QPushButton(tr("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // hide the dialog instead of searching.
    m_cancel->setAutoDefault(false);
    m_wholeWord = new QCheckBox(tr("Совпадение поля &целиком"), this);
    m_wholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    m_matchCase = new QCheckBox(tr("С учетом &регистра"), this);
    m_matchCase->setObjectName(QStringLiteral("chkMatchCase"));
    m_useMask = new QCheckBox(tr("Поиск по &маске-шаблону"), this);
    m_useMask->setObjectName(QStringLiteral("chkUseMask"));
    m_wildcardTip = new QToolButton(this);
    m_wildcardTip->setObjectName(QStringLiteral("cmdWildcardTip"));
    m_wildcardTip->setText(QStringLiteral("?"));
    m_wildcardTip->setAutoRaise(true);
    // Clicking the tip button leaves the keyboard focus where it was, such as in the search text.
    m_wildcardTip->setFocusPolicy(Qt::NoFocus);
    m_direction = new QGroupBox(tr("Направление"), this);
    m_direction->setObjectName(QStringLiteral("fraDirection"));
    m_up = new QRadioButton(tr("В&верх"), m_direction);
    m_up->setObjectName(QStringLiteral("optDirUp"));
    m_down = new QRadioButton(tr("Вн&из"), m_direction);
    m_down->setObjectName(QStringLiteral("optDirDown"));
    m_down->setChecked(true);

    auto* dir = new QHBoxLayout(m_direction);
    dir->addWidget(m_up);
    dir->addWidget(m_down);
    auto* mask = new QHBoxLayout;
    mask->setSpacing(2);
    mask->addWidget(m_useMask);
    mask->addWidget(m_wildcardTip);
    mask->addStretch();
    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    checks->addWidget(m_wholeWord);
    checks->addWidget(m_matchCase);
    checks->addLayout(mask);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_findWhatLabel, 0, 0);
    grid->addWidget(m_findWhat, 0, 1);
    grid->addWidget(m_findNext, 0, 2);
    grid->addWidget(m_label1, 1, 0);
    grid->addWidget(m_field, 1, 1);
    grid->addWidget(m_cancel, 1, 2);
    grid->addLayout(checks, 2, 0, 1, 2);
    grid->addWidget(m_direction, 2, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // The longest caption of the field list shows whole.
    m_field->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fitSize();

    connect(m_findWhat, &QComboBox::editTextChanged, this, &FindDialog::updateFindButton);
    connect(m_findWhat, &QComboBox::currentIndexChanged, this, &FindDialog::updateFindButton);
    // A mask and a whole-field match exclude each other. Turning the mask on clears the
    // whole-field box and disables it; turning the mask off enables that box again but does not
    // bring back its tick.
    connect(m_useMask, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_wholeWord->setChecked(false);
        m_wholeWord->setEnabled(!on);
    });
    connect(m_findNext, &QPushButton::clicked, this, &FindDialog::findNext);
    connect(m_cancel, &QPushButton::clicked, this, &FindDialog::hide);
    connect(m_wildcardTip, &QToolButton::clicked, this, &FindDialog::openTip);
}

// Defined here because the header only declares FindTarget, and the unique_ptr needs the complete
// type to delete it.
FindDialog::~FindDialog() = default;

void FindDialog::fitSize()
{
    // 5580 x 1860 twips, or what the fonts and the field captions need.
    const QSize want(static_cast<int>(5580 / kTwipsPerPx), static_cast<int>(1860 / kTwipsPerPx));
    // The layout is activated first so that the size hint takes in captions that were just added.
    layout()->activate();
    setFixedSize(sizeHint().expandedTo(want).expandedTo(size()));
}

void FindDialog::setField(const QString& caption)
{
    // Fills the list if the dialog has not been active yet, so that a caption can be chosen before
    // it is first shown. Later refills are left to activated.
    if (m_field->count() == 0 && m_target) {
        m_field->addItems(m_target->visibleCaptions());
        fitSize();
    }
    const int i = m_field->findText(caption, Qt::MatchExactly);
    if (i >= 0)
        m_field->setCurrentIndex(i);
}

QStringList FindDialog::history() const
{
    QStringList out;
    for (int i = 0; i < m_findWhat->count(); ++i)
        out << m_findWhat->itemText(i);
    return out;
}

void FindDialog::changeEvent(QEvent* event)
{
    // The event comes on losing activation too; only gaining it refreshes the dialog.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activated();
    QDialog::changeEvent(event);
}

void FindDialog::activated()
{
    if (QLineEdit* e = m_findWhat->lineEdit())
        e->selectAll();
    const QString field = m_field->currentText();
    // Columns may have been shown or hidden while another window was active, so the list is
    // rebuilt and the former choice restored by caption. If that column is gone, the box stays on
    // the first one.
    m_field->clear();
    if (m_target)
        m_field->addItems(m_target->visibleCaptions());
    fitSize();
    if (!field.isEmpty()) {
        const int i = m_field->findText(field, Qt::MatchExactly);
        if (i >= 0)
            m_field->setCurrentIndex(i);
    }
}

void FindDialog::updateFindButton()
{
    m_findNext->setEnabled(!m_findWhat->currentText().isEmpty());
}

// Locks and unlocks must alternate: a second lock in a row would save every control as disabled,
// and the unlock would then bring back that state. States are matched to controls by their
// position in the list.
void FindDialog::setLockForm(bool booVal)
{
    const QList<QWidget*> controls = {m_findWhatLabel, m_findWhat,  m_label1,    m_field,   m_findNext,
                                      m_cancel,        m_wholeWord, m_matchCase, m_useMask, m_wildcardTip,
                                      m_direction,     m_up,        m_down};
    if (booVal) {
        m_enabledState.clear();
        // All states are read before anything is disabled, because disabling the group box makes
        // its radio buttons report themselves disabled as well.
        for (QWidget* w : controls)
            m_enabledState << w->isEnabled();
        for (QRadioButton* o : {m_up, m_down})
            o->setProperty("chosen", o->isChecked());
        for (QWidget* w : controls)
            w->setEnabled(false);
        setEnabled(false);
    } else {
        setEnabled(true);
        for (int i = 0; i < controls.size() && i < m_enabledState.size(); ++i)
            controls.at(i)->setEnabled(m_enabledState.at(i));
        for (QRadioButton* o : {m_up, m_down})
            if (o->property("chosen").toBool())
                o->setChecked(true);
        // Cancel is usable after every unlock, whatever state was saved for it.
        m_cancel->setEnabled(true);
        userIo().setBusy(false);
    }
}

void FindDialog::findNext()
{
    const QString text = m_findWhat->currentText();
    if (text.isEmpty() || !m_target)
        return;
    setLockForm(true);
    try {
        // Only the newest entry is compared, so repeating a search adds nothing, but an older text
        // is entered again: searching a, b, a leaves the history a, b, a.
        const QString first = m_findWhat->count() > 0 ? m_findWhat->itemText(0) : QString();
        if (text != first) {
            m_findWhat->insertItem(0, text);
            m_findWhat->setCurrentIndex(0);
        }
        userIo().setBusy(true);
        showStatus(tr("Выполняется поиск..."));
        const QString caption = m_field->currentText();
        FindOptions o;
        o.wholeField = m_wholeWord->isChecked();
        o.matchCase = m_matchCase->isChecked();
        o.useMask = m_useMask->isChecked();
        o.upwards = m_up->isChecked();
        const bool yesNo = m_target->isYesNo(caption);
        FindTarget* t = m_target.get();
        // Cells are read through the callback, as text of the chosen column. It holds the caption
        // by reference, which is enough because it is used only during this call. A negative
        // result means no match.
        const int row = findRow(
            t->rowCount(), t->currentRow(), [t, &caption](int r) { return t->cellText(r, caption); }, yesNo, text, o,
            m_rules);
        if (row >= 0) {
            t->showFound(row, caption);
        } else {
            showStatus(tr("Готово"));
            // The busy state ends before the message appears, so the user does not answer it under
            // a busy sign.
            userIo().setBusy(false);
            userIo().notify(tr("Поиск завершен. Совпадения не найдено."));
        }
        setLockForm(false);
        showStatus(tr("Готово"));
        userIo().setBusy(false);
    } catch (const std::exception& e) {
        // The exception stops here. Unlocking also ends the busy state, and it has to come before
        // setFocus, since a disabled box cannot take the focus.
        showError(QString(), e);
        setLockForm(false);
        m_findWhat->setFocus();
    }
}

void FindDialog::openTip()
{
    if (!m_tip)
        m_tip = new LikeTipDialog(this);
    const QPoint frame = frameGeometry().topLeft();
    const QRect b = m_wildcardTip->geometry();
    // Pixels are multiplied into twips, the unit openAt is given. The tip starts 30 twips right of
    // the button's right edge and 330 below its top.
    const int leftTwips = static_cast<int>((frame.x() + b.left() + b.width()) * kTwipsPerPx) + 30;
    const int topTwips = static_cast<int>((frame.y() + b.top()) * kTwipsPerPx) + 330;
    m_tip->openAt(leftTwips, topTwips, nullptr);
}
