#pragma once

#include <QString>

#include <exception>

// The one exception type of the program. It travels from deep inside an
// operation (an invalid user pattern in the matcher, a refused SQL statement)
// up to the handler that reports it through ShowError.
class KvError : public std::exception
{
public:
    // Numbers the error reporter keeps silent: an operation or a file dialog
    // cancelled by the user.
    static constexpr int Cancelled = 3059;
    static constexpr int SilentOther = 20545;
    static constexpr int DialogCancelled = 32755;
    // Everything else of ours.
    static constexpr int General = 1;
    static constexpr int InvalidPattern = 93;
    static constexpr int TypeMismatch = 13;
    static constexpr int Database = 3000;

    explicit KvError(QString description, int number = General)
        : m_description(std::move(description)), m_number(number), m_utf8(m_description.toUtf8())
    {
    }

    const QString& description() const noexcept { return m_description; }
    int number() const noexcept { return m_number; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    int m_number;
    QByteArray m_utf8;
};

// Runs step and goes on whatever it throws. For the steps whose failure must
// not stop the work around them: closing and tidying up, or a value that is
// only a nicety (a setting that cannot be read keeps its default). Say at the
// call why the error may be dropped there.
template <typename Step>
void ignoringErrors(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}
