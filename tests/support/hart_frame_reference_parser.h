#pragma once

#include <QByteArray>
#include <QList>

// A plain, step-by-step model of the HART stream parser's cutting rules, written for
// clarity rather than speed. Tests and fuzz targets compare HartFrameParser against it:
// both must return the same frames (as raw bytes) and keep the same pending bytes after
// every call.
class HartFrameReferenceParser
{
public:
    QList<QByteArray> append(const QByteArray& bytes);
    void clear() { buffer.clear(); }
    QByteArray pendingData() const { return buffer; }

private:
    QByteArray buffer;
};
