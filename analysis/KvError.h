#pragma once

#include <QString>

#include <exception>

// The one exception type of the program. It travels from deep inside an
// operation (an invalid user pattern in the matcher, a refused SQL statement)
// up to the handler that hands it to the error reporter.
class KvError : public std::exception
{
public:
    // What went wrong. The error reporter keeps the first three silent: an
    // operation or a file dialog cancelled by the user.
    enum class Kind {
        Cancelled,
        SilentOther,
        DialogCancelled,
        General, // everything else of ours
        InvalidPattern,
        TypeMismatch,
        Database,
    };

    explicit KvError(QString description, Kind kind = Kind::General)
        : m_description(std::move(description)), m_kind(kind), m_utf8(m_description.toUtf8())
    {
    }

    const QString& description() const noexcept { return m_description; }
    Kind kind() const noexcept { return m_kind; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    Kind m_kind;
    QByteArray m_utf8;
};

// Runs step and goes on whatever it throws. For the steps whose failure must
// not stop the work around them: closing and tidying up, or a value that is
// only a nicety (a setting that cannot be read keeps its default). Say at the
// call why the error may be dropped there.
template <typename Step> void ignoringErrors(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}
