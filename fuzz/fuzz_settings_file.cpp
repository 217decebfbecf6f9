// Feeds arbitrary bytes as a settings file and aborts when the value rules break a promise:
//  - the values come out the same however the file is cut into pieces, and each element's start
//    the same when only that much of every element is kept;
//  - a file whose values the rules let through is read by a settings object without harm (the
//    sanitizers and the memory limit catch a decoder that runs away), and every value that the
//    settings object reads as text is one that the reader found, element for element.
#include "settings_file_rules.h"
#include "settings_ini_value_lists.h"

#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "settings file property violated: %s\n", what);
        std::abort();
    }
}

QList<QStringList> readValues(const QByteArray& content, qsizetype piece)
{
    return settingsIniValueLists(content, piece, kMaxSettingsVariantBytes);
}

// A value as the settings object gives it when it gives text: a leading "@@" stands for "@",
// "@String(...)" for what is inside, and "@Variant(...)" for the text or list of texts that its
// bytes hold (read only once the rules have let the file through); a list holding another "@"
// form is not text.
QStringList asText(const QStringList& elements)
{
    if (elements.size() == 1 && elements.first().startsWith(QLatin1String("@Variant("))
        && elements.first().endsWith(QLatin1Char(')'))) {
        QByteArray bytes = elements.first().mid(9).toLatin1();
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        QVariant held;
        stream >> held;
        if (held.typeId() == QMetaType::QString) {
            return {held.toString()};
        }
        if (held.typeId() == QMetaType::QStringList) {
            return held.toStringList();
        }
        return elements;
    }
    QStringList text;
    for (const QString& element : elements) {
        if (element.startsWith(QLatin1String("@@"))) {
            text.append(element.mid(1));
        } else if (elements.size() == 1 && element.startsWith(QLatin1String("@String(")) && element.endsWith(QLatin1Char(')'))) {
            text.append(element.mid(8).chopped(1));
        } else {
            text.append(element);
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static quint64 round = 0;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QStringList> values = readValues(content, qMax(qsizetype(1), content.size()));
    require(readValues(content, 7) == values, "the same values in any pieces");
    // Blanks that a whole element loses at its end stay in one cut short.
    const QList<QStringList> starts = settingsIniValueLists(content, 5, 3);
    require(starts.size() == values.size(), "as many values when elements are cut short");
    for (qsizetype value = 0; value < values.size(); ++value) {
        require(starts.at(value).size() == values.at(value).size(), "as many elements when they are cut short");
        for (qsizetype element = 0; element < values.at(value).size(); ++element) {
            require(starts.at(value).at(element).startsWith(values.at(value).at(element).left(3)),
                    "elements cut short keep their start and leave the others as they are");
        }
    }
    require(folder.isValid(), "a folder for the files");
    // A name no settings object in this process has read before.
    const QString path = folder.filePath(QStringLiteral("%1.ini").arg(++round));
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), "the file is written");
    }
    if (settingsFileRefusal(path).isEmpty()) {
        QList<QStringList> texts;
        for (const QStringList& value : values) {
            texts.append(asText(value));
        }
        QSettings settings(path, QSettings::IniFormat);
        for (const QString& key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            if (value.typeId() == QMetaType::QString) {
                require(texts.contains(QStringList{value.toString()}), "a text value was found");
            } else if (value.typeId() == QMetaType::QStringList) {
                require(texts.contains(value.toStringList()), "a list value was found");
            }
        }
    }
    QFile::remove(path);
    return 0;
}
