/*
 * Runs the search dialog over the rows of a FindTarget, which supplies captions, cell texts and
 * the current row and shows the match. Each activation refreshes the field list, so it follows the
 * target's visible columns. A search locks the form, records the text in the history, hands the
 * options to findRow and then either shows the row or tells the user that nothing matched. The
 * lock must be released on each way out, since it disables the whole dialog; findNext does so
 * after a result and after an exception.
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
    // Not modal, so the user can go on working in the main window between two searches.
    setModal(false);

    m_lblFindWhat = new QLabel(tr("Чт&о:"), this);
    m_lblFindWhat->setObjectName(QStringLiteral("lblFindWhat"));
    m_cboFindWhat = new QComboBox(this);
    m_cboFindWhat->setObjectName(QStringLiteral("cboFindWhat"));
    m_cboFindWhat->setEditable(true);
    // The combo box must not add entries itself on Enter: findNext keeps the history and puts the
    // newest text first.
    m_cboFindWhat->setInsertPolicy(QComboBox::NoInsert);
    m_lblFindWhat->setBuddy(m_cboFindWhat);
    m_label1 = new QLabel(tr("в поле:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_cboField = new QComboBox(this);
    m_cboField->setObjectName(QStringLiteral("cboField"));
    m_label1->setBuddy(m_cboField);
    m_cmdFindNext = new QPushButton(tr("&Найти далее"), this);
    m_cmdFindNext->setObjectName(QStringLiteral("cmdFindNext"));
    m_cmdFindNext->setDefault(true);
    // There is nothing to search for yet; updateFindButton enables the button once the box holds
    // text.
    m_cmdFindNext->setEnabled(false);
    m_cmdCancel = new QPushButton(tr("Отмена"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setAutoDefault(false);
    m_chkWholeWord = new QCheckBox(tr("Совпадение поля &целиком"), this);
    m_chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    m_chkMatchCase = new QCheckBox(tr("С учетом &регистра"), this);
    m_chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    m_chkUseMask = new QCheckBox(tr("Поиск по &маске-шаблону"), this);
    m_chkUseMask->setObjectName(QStringLiteral("chkUseMask"));
    m_cmdWildcardTip = new QToolButton(this);
    m_cmdWildcardTip->setObjectName(QStringLiteral("cmdWildcardTip"));
    m_cmdWildcardTip->setText(QStringLiteral("?"));
    m_cmdWildcardTip->setAutoRaise(true);
    // A click on the tip button leaves the focus where it was, so the user can go on typing the
    // mask.
    m_cmdWildcardTip->setFocusPolicy(Qt::NoFocus);
    m_fraDirection = new QGroupBox(tr("Направление"), this);
    m_fraDirection->setObjectName(QStringLiteral("fraDirection"));
    m_optDirUp = new QRadioButton(tr("В&верх"), m_fraDirection);
    m_optDirUp->setObjectName(QStringLiteral("optDirUp"));
    m_optDirDown = new QRadioButton(tr("Вн&из"), m_fraDirection);
    m_optDirDown->setObjectName(QStringLiteral("optDirDown"));
    m_optDirDown->setChecked(true);

    auto* dir = new QHBoxLayout(m_fraDirection);
    dir->addWidget(m_optDirUp);
    dir->addWidget(m_optDirDown);
    auto* mask = new QHBoxLayout;
    mask->setSpacing(2);
    mask->addWidget(m_chkUseMask);
    mask->addWidget(m_cmdWildcardTip);
    mask->addStretch();
    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    checks->addWidget(m_chkWholeWord);
    checks->addWidget(m_chkMatchCase);
    checks->addLayout(mask);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_lblFindWhat, 0, 0);
    grid->addWidget(m_cboFindWhat, 0, 1);
    grid->addWidget(m_cmdFindNext, 0, 2);
    grid->addWidget(m_label1, 1, 0);
    grid->addWidget(m_cboField, 1, 1);
    grid->addWidget(m_cmdCancel, 1, 2);
    grid->addLayout(checks, 2, 0, 1, 2);
    grid->addWidget(m_fraDirection, 2, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // 5580 x 1860 twips, or what the fonts need.
    const QSize want(static_cast<int>(5580 / kTwipsPerPx), static_cast<int>(1860 / kTwipsPerPx));
    setFixedSize(sizeHint().expandedTo(want));

    connect(m_cboFindWhat, &QComboBox::editTextChanged, this, &FindDialog::updateFindButton);
    connect(m_cboFindWhat, &QComboBox::currentIndexChanged, this, &FindDialog::updateFindButton);
    // A mask describes the whole matching itself, so the whole-field option is cleared and greyed
    // out while it is on. Turning the mask off enables the option again but does not bring back
    // its earlier check.
    connect(m_chkUseMask, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_chkWholeWord->setChecked(false);
        m_chkWholeWord->setEnabled(!on);
    });
    connect(m_cmdFindNext, &QPushButton::clicked, this, &FindDialog::findNext);
    // The dialog is hidden and not destroyed, so the history, the options and the chosen field are
    // still there when it is shown again.
    connect(m_cmdCancel, &QPushButton::clicked, this, &FindDialog::hide);
    connect(m_cmdWildcardTip, &QToolButton::clicked, this, &FindDialog::openTip);
}

// Defined here, where FindTarget is a complete type, as the unique_ptr needs that to delete it.
FindDialog::~FindDialog() = default;

void FindDialog::setField(const QString& caption)
{
    // Fills the list when the dialog has not been active yet, since activated() would otherwise do
    // it too late for the selection below.
    if (m_cboField->count() == 0 && m_target) {
        m_cboField->addItems(m_target->visibleCaptions());
    }
    const int i = m_cboField->findText(caption, Qt::MatchExactly);
    // A caption that is not in the list leaves the selection as it was.
    if (i >= 0)
        m_cboField->setCurrentIndex(i);
}

// The newest text comes first, since findNext inserts at position 0.
QStringList FindDialog::history() const
{
    QStringList out;
    for (int i = 0; i < m_cboFindWhat->count(); ++i)
        out << m_cboFindWhat->itemText(i);
    return out;
}

void FindDialog::changeEvent(QEvent* event)
{
    // The event comes both when the window gains and when it loses activation; only the gain
    // refreshes the dialog.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activated();
    QDialog::changeEvent(event);
}

void FindDialog::activated()
{
    // With the old text selected, typing replaces it at once.
    if (QLineEdit* e = m_cboFindWhat->lineEdit())
        e->selectAll();
    // Read before clear(), which would drop the choice. If that column is no longer visible, the
    // first caption in the refilled list becomes current.
    const QString field = m_cboField->currentText();
    m_cboField->clear();
    if (m_target)
        m_cboField->addItems(m_target->visibleCaptions());
    if (!field.isEmpty()) {
        const int i = m_cboField->findText(field, Qt::MatchExactly);
        if (i >= 0)
            m_cboField->setCurrentIndex(i);
    }
}

void FindDialog::updateFindButton()
{
    m_cmdFindNext->setEnabled(!m_cboFindWhat->currentText().isEmpty());
}

// Locks or unlocks all controls for a search. Unlocking restores the recorded states instead of
// enabling everything, so the whole-field box stays grey while the mask is on. Calls must come in
// pairs: a second lock in a row would record the controls as disabled.
void FindDialog::setLockForm(bool booVal)
{
    const QList<QWidget*> controls = {m_lblFindWhat,  m_cboFindWhat,  m_label1,       m_cboField,   m_cmdFindNext,
                                      m_cmdCancel,    m_chkWholeWord, m_chkMatchCase, m_chkUseMask, m_cmdWildcardTip,
                                      m_fraDirection, m_optDirUp,     m_optDirDown};
    if (booVal) {
        m_enabledState.clear();
        // All states are read before the first control is disabled: disabling the direction frame
        // would make its two radio buttons read as disabled too.
        for (QWidget* w : controls)
            m_enabledState << w->isEnabled();
        for (QRadioButton* o : {m_optDirUp, m_optDirDown})
            o->setProperty("chosen", o->isChecked());
        for (QWidget* w : controls)
            w->setEnabled(false);
        // findNext changes the search box while locked, which calls updateFindButton; with the
        // dialog itself disabled the button stays out of reach.
        setEnabled(false);
    } else {
        // The dialog comes first, because a child cannot become enabled while its parent is
        // disabled.
        setEnabled(true);
        for (int i = 0; i < controls.size() && i < m_enabledState.size(); ++i)
            controls.at(i)->setEnabled(m_enabledState.at(i));
        for (QRadioButton* o : {m_optDirUp, m_optDirDown})
            if (o->property("chosen").toBool())
                o->setChecked(true);
        // Cancel is enabled whatever was recorded, so the user can still leave the dialog.
        m_cmdCancel->setEnabled(true);
        userIo().setBusy(false);
    }
}

void FindDialog::findNext()
{
    const QString text = m_cboFindWhat->currentText();
    if (text.isEmpty() || !m_target)
        return;
    setLockForm(true);
    try {
        const QString first = m_cboFindWhat->count() > 0 ? m_cboFindWhat->itemText(0) : QString();
        // Only the newest entry is compared: repeating a search adds nothing, while with "b", "a"
        // in the list a search for "a" gives "a", "b", "a".
        if (text != first) {
            m_cboFindWhat->insertItem(0, text);
            m_cboFindWhat->setCurrentIndex(0);
        }
        userIo().setBusy(true);
        showStatus(tr("Выполяется поиск..."));
        const QString caption = m_cboField->currentText();
        FindOptions o;
        o.wholeField = m_chkWholeWord->isChecked();
        o.matchCase = m_chkMatchCase->isChecked();
        o.useMask = m_chkUseMask->isChecked();
        o.upwards = m_optDirUp->isChecked();
        // Passed to findRow beside the text, as it needs to know whether the searched column holds
        // yes/no values.
        const bool yesNo = m_target->isYesNo(caption);
        FindTarget* t = m_target.get();
        // findRow fetches the cell texts through the callback, so the search itself needs no
        // knowledge of the grid. A negative result means that no row matched.
        const int row = findRow(
            t->rowCount(), t->currentRow(), [t, &caption](int r) { return t->cellText(r, caption); }, yesNo, text, o,
            m_rules);
        if (row >= 0) {
            t->showFound(row, caption);
        } else {
            showStatus(tr("Готово"));
            // The busy state ends before the message appears, because the message waits for the
            // user.
            userIo().setBusy(false);
            userIo().notify(tr("Поиск завершен. Совпадения не найдено."));
        }
        setLockForm(false);
        showStatus(tr("Готово"));
        userIo().setBusy(false);
    } catch (const std::exception& e) {
        // The error is shown first, then the form is unlocked; the focus can go to the search box
        // only after that, as a disabled widget does not take it.
        showError(QString(), e);
        setLockForm(false);
        m_cboFindWhat->setFocus();
    }
}

void FindDialog::openTip()
{
    // Created on first use and kept as a child of this dialog, so later clicks reuse the same
    // window.
    if (!m_tip)
        m_tip = new LikeTipDialog(this);
    const QPoint frame = frameGeometry().topLeft();
    const QRect b = m_cmdWildcardTip->geometry();
    // Adds the button's place in the dialog to the frame's place on the screen, then converts to
    // twips. With the frame at x = 100 and a button 20 wide at 200, the left edge is 320 pixels
    // times kTwipsPerPx, plus 30 twips, just right of the button.
    const int lLeft = static_cast<int>((frame.x() + b.left() + b.width()) * kTwipsPerPx) + 30;
    const int lTop = static_cast<int>((frame.y() + b.top()) * kTwipsPerPx) + 330;
    m_tip->openAt(lLeft, lTop, nullptr);
}
