#pragma once

#include <QIODevice>
#include <QStringDecoder>
#include <QTextStream>

// A write-only device over a text stream: the UTF-8 bytes written to it
// reach the stream as text as they come, so that an export to the standard
// output holds no more than the stream's buffer. A byte-order mark is kept
// as a character. A write fails once the stream has failed.
class TextStreamDevice : public QIODevice
{
public:
    explicit TextStreamDevice(QTextStream& stream);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QTextStream& m_stream;
    QStringDecoder m_decoder;
};
