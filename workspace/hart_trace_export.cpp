/*
 * Writes chosen trace rows to a file as CSV or JSON, depending on the file suffix. exportRows
 * opens the target, turns row numbers into pointers to the model's entries, lets one of two
 * writers build the content and commits it in one step. Both writers share the derived texts and
 * the size estimate and differ in their escaping. The pointers refer to the model's own list, so
 * the entries must not change until the content is built.
 */
#include "hart_trace_model.h"

#include "hart_frame.h"

#include <QFileInfo>
#include <QSaveFile>

// Both forms are written straight into one byte array sized for the whole file: a trace of
// thousands of rows with long details would otherwise spend most of its time growing buffers and
// building a JSON document only to print it.

namespace {

// The texts a row's export derives from its fields.
struct ExportedRow
{
    QString timestamp;
    QString transactionId;
    QString command;
    QString rawHex;
};

// A transaction identifier of 0 and a negative command mean "none" and become empty texts. Command
// 0 is a real command and is written as "0".
ExportedRow exportedTexts(const HartTraceEntry& entry)
{
    return {hartTraceTimestampText(entry.timestamp),
            entry.transactionId == 0 ? QString() : QString::number(entry.transactionId),
            entry.command < 0 ? QString() : QString::number(entry.command), bytesToHex(entry.raw)};
}

// Only a reservation hint: a row that exceeds it makes the array grow. The 400 covers keys,
// punctuation and short fields, and the 3 per raw byte two hex digits and a separator. Ten raw
// bytes and otherwise empty texts give 430 characters, or 1290 bytes.
qsizetype estimatedSize(const QList<const HartTraceEntry*>& rows)
{
    qsizetype characters = 0;
    for (const HartTraceEntry* entry : rows) {
        characters += 400 + 3 * entry->raw.size() + entry->direction.size() + entry->address.size()
            + entry->data.size() + entry->result.size() + entry->checksum.size() + entry->detail.size();
    }
    return characters * 3;  // a character takes at most three bytes in UTF-8
}

// Every field is quoted, so commas and line breaks inside a value do not split it. Inner quotes
// are doubled: a"b becomes "a""b". The value is copied only when it contains a quote.
void appendCsvField(QByteArray* out, const QString& value)
{
    out->append('"');
    if (value.contains(QLatin1Char('"'))) {
        QString doubled = value;
        doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out->append(doubled.toUtf8());
    } else {
        out->append(value.toUtf8());
    }
    out->append('"');
}

QByteArray csvContent(const QList<const HartTraceEntry*>& rows)
{
    QByteArray out;
    out.reserve(estimatedSize(rows) + 64);
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding, without which
    // the Chinese headings may be garbled.
    out.append("\xEF\xBB\xBF");
    out.append(QStringLiteral("时间,方向,事务ID,地址,CMD,原始Hex,数据,结果,校验,问题,详情").toUtf8());
    out.append("\r\n");
    for (const HartTraceEntry* entry : rows) {
        // Must stay a named local, because the array below keeps the addresses of its members.
        const ExportedRow texts = exportedTexts(*entry);
        // The nine fields follow the order of the heading row, and problem and detail complete its
        // eleven columns. A new column has to be added in both places.
        const QString* const fields[] = {
            &texts.timestamp, &entry->direction, &texts.transactionId, &entry->address, &texts.command,
            &texts.rawHex,    &entry->data,      &entry->result,        &entry->checksum,
        };
        for (const QString* field : fields) {
            appendCsvField(&out, *field);
            out.append(',');
        }
        appendCsvField(&out, entry->problem ? QStringLiteral("是") : QStringLiteral("否"));
        out.append(',');
        appendCsvField(&out, entry->detail);
        out.append("\r\n");
    }
    return out;
}

// Masks to the low four bits, so callers only need to shift.
char lowerHexDigit(uint value)
{
    return "0123456789abcdef"[value & 0xF];
}

void appendJsonUnicodeEscape(QByteArray* out, char16_t unit)
{
    const char escape[] = {'\\', 'u', lowerHexDigit(unit >> 12), lowerHexDigit(unit >> 8), lowerHexDigit(unit >> 4),
                           lowerHexDigit(unit)};
    out->append(escape, sizeof escape);
}

// A JSON string as QJsonDocument writes it: quotes, backslashes and control characters escaped,
// everything else in UTF-8, and a UTF-16 unit that forms no character as "\uXXXX".
void appendJsonString(QByteArray* out, const QString& value)
{
    out->append('"');
    const auto* unit = reinterpret_cast<const char16_t*>(value.constData());
    const char16_t* const end = unit + value.size();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            switch (u) {
            case u'"': out->append("\\\""); break;
            case u'\\': out->append("\\\\"); break;
            case u'\b': out->append("\\b"); break;
            case u'\f': out->append("\\f"); break;
            case u'\n': out->append("\\n"); break;
            case u'\r': out->append("\\r"); break;
            case u'\t': out->append("\\t"); break;
            default:
                if (u < 0x20)
                    appendJsonUnicodeEscape(out, u);
                else
                    out->append(char(u));
                break;
            }
        } else if (u < 0x800) {
            out->append(char(0xC0 | (u >> 6)));
            out->append(char(0x80 | (u & 0x3F)));
        } else if (!QChar::isSurrogate(u)) {
            // Three bytes carry 4, 6 and 6 bits: U+4E2D becomes E4 B8 AD.
            out->append(char(0xE0 | (u >> 12)));
            out->append(char(0x80 | ((u >> 6) & 0x3F)));
            out->append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            // The increment consumes the low surrogate as well, so the pair is written as one
            // four-byte character: D83D DE00 is U+1F600 and becomes F0 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(u, *unit++);
            out->append(char(0xF0 | (code >> 18)));
            out->append(char(0x80 | ((code >> 12) & 0x3F)));
            out->append(char(0x80 | ((code >> 6) & 0x3F)));
            out->append(char(0x80 | (code & 0x3F)));
        } else {
            // A surrogate without its partner has no valid UTF-8 form, so it is escaped.
            appendJsonUnicodeEscape(out, u);
        }
    }
    out->append('"');
}

// The text of QJsonDocument(array).toJson(QJsonDocument::Indented) for an array of one object
// per row, whose members QJsonObject keeps sorted by key.
QByteArray jsonContent(const QList<const HartTraceEntry*>& rows)
{
    QByteArray out;
    out.reserve(estimatedSize(rows) + 64);
    out.append("[\n");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const HartTraceEntry& entry = *rows.at(i);
        const ExportedRow texts = exportedTexts(entry);
        // The members are split in two because "problem", a bare boolean rather than a string,
        // sorts between "direction" and "rawHex".
        const std::pair<const char*, const QString*> members[] = {
            {"address", &entry.address}, {"checksum", &entry.checksum}, {"command", &texts.command},
            {"data", &entry.data},       {"detail", &entry.detail},     {"direction", &entry.direction},
        };
        const std::pair<const char*, const QString*> laterMembers[] = {
            {"rawHex", &texts.rawHex},
            {"result", &entry.result},
            {"timestamp", &texts.timestamp},
            {"transactionId", &texts.transactionId},
        };
        out.append("    {\n");
        for (const auto& [key, value] : members) {
            out.append("        \"").append(key).append("\": ");
            appendJsonString(&out, *value);
            out.append(",\n");
        }
        out.append("        \"problem\": ").append(entry.problem ? "true" : "false").append(",\n");
        for (const auto& [key, value] : laterMembers) {
            out.append("        \"").append(key).append("\": ");
            appendJsonString(&out, *value);
            // Compares pointers, not text: the last member gets no trailing comma. If members are
            // added, index 3 must move to the new last one.
            out.append(key == laterMembers[3].first ? "\n" : ",\n");
        }
        out.append(i + 1 < rows.size() ? "    },\n" : "    }\n");
    }
    out.append("]\n");
    return out;
}

} // namespace

// Returns true only after the commit succeeded, and then clears `error`, which may be null.
// QSaveFile writes to a temporary file, so on failure an existing file at `path` keeps its
// content.
bool HartTraceModel::exportRows(const QString& path, const QList<int>& rows, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法打开导出文件：%1").arg(file.errorString());
        return false;
    }

    QList<const HartTraceEntry*> chosen;
    chosen.reserve(rows.size());
    for (int row : rows) {
        // Row numbers outside the model are skipped silently, and the rest keep the given order,
        // repeats included. With nothing left, the file holds just the CSV headings or an empty
        // JSON array.
        if (row >= 0 && row < entries.size())
            chosen.append(&entries.at(row));
    }

    // Any suffix other than "json", in whatever case, gives CSV, as does none at all.
    const bool json = QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    const QByteArray content = json ? jsonContent(chosen) : csvContent(chosen);

    // A short write skips the commit, and the temporary file is then discarded when `file` is
    // destroyed.
    if (file.write(content) == content.size() && file.commit()) {
        if (error)
            error->clear();
        return true;
    }
    if (error)
        *error = QStringLiteral("写入导出文件失败：%1").arg(file.errorString());
    return false;
}
