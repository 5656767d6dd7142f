#pragma once

#include "browser/data/UserFields.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;

// The dialog that adds a column of the user's own: a caption (1 to 63
// characters) and one of four types. "ОК" hands both to the create action and
// closes the dialog when that succeeds; on failure the dialog stays open.
class AddUserFieldDialog : public QDialog
{
    Q_OBJECT
public:
    using CreateAction = std::function<bool(UdfType type, const QString& caption)>;
    explicit AddUserFieldDialog(CreateAction create, QWidget* parent = nullptr);

    UdfType chosenType() const;

private:
    void ok();

    CreateAction m_create;
    QLineEdit* m_txtUdfCaption;
    QRadioButton* m_optTypeText;
    QRadioButton* m_optTypeNumber;
    QRadioButton* m_optTypeBoolean;
    QRadioButton* m_optTypeDate;
    QPushButton* m_cmdOK;
};
