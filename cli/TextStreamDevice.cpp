/*
 * Passes UTF-8 bytes on to a text stream; the decoder member holds a character split between two
 * writes until its rest arrives.
 */
#include "cli/TextStreamDevice.h"

TextStreamDevice::TextStreamDevice(QTextStream& stream)
    : m_stream(stream), m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
{
    open(QIODevice::WriteOnly);
}

qint64 TextStreamDevice::writeData(const char* data, qint64 size)
{
    m_stream << m_decoder.decode(QByteArrayView(data, size));
    return m_stream.status() == QTextStream::WriteFailed ? -1 : size;
}
