#pragma once

#include "browser/data/FindRow.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class FindTarget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class LikeTipDialog;

// The modeless find dialog of the ad browser: finds the next row whose value
// in one column holds a text (or matches a mask), down or up from the current
// row, and moves the grid there. Keeps its history of searched texts, most
// recent first, while it lives; Esc and closing only hide it.
class FindDialog : public QDialog
{
    Q_OBJECT
public:
    // target: the grid searched (owned). rules: the wildcard matcher.
    FindDialog(std::unique_ptr<FindTarget> target, WildcardRules rules, QWidget* parent = nullptr);
    ~FindDialog() override;

    // Puts a column's caption into the field box (nothing when it is not listed).
    void setField(const QString& caption);
    // Locks the dialog for a search (every control and the window disabled) or
    // gives the controls back the state they had.
    void setLockForm(bool booVal);
    QStringList history() const;
    // Runs "Найти далее" (also Enter).
    void findNext();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Fixed at the design size, or larger when the captions need it (never smaller than it is).
    void fitSize();
    void activated();
    void updateFindButton();
    void openTip();

    std::unique_ptr<FindTarget> m_target;
    WildcardRules m_rules;
    QLabel* m_findWhatLabel;
    QComboBox* m_findWhat;
    QLabel* m_label1;
    QComboBox* m_field;
    QPushButton* m_findNext;
    QPushButton* m_cancel;
    QCheckBox* m_wholeWord;
    QCheckBox* m_matchCase;
    QCheckBox* m_useMask;
    QToolButton* m_wildcardTip;
    QGroupBox* m_direction;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QList<bool> m_enabledState; // EnabledState: per control, saved when locked
    QPointer<LikeTipDialog> m_tip;
};
