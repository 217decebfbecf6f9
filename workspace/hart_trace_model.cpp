/*
 * Keeps the trace as a list ordered oldest first, so the row number is the list index and the
 * oldest entry is row 0. Changes go through append, setCapacity and clear, which wrap each edit of
 * the list in the matching begin and end calls; attached views and the filter proxy rely on that
 * bracket to stay in step. Reads go through data, which formats cells with displayText and serves
 * the custom roles from the entry, or through entryAt, which hands out a copy.
 */
#include "hart_trace_model.h"

#include "hart_frame.h"

#include <QStringList>

#include <cstdio>

namespace {

constexpr int kColumnCount = 8;
constexpr int kMinimumCapacity = 1;
constexpr int kMaximumCapacity = 1000000;

QString placeholderWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("--") : text;
}

// The case numbers follow the order of the headers in headerData, so a column moved in one must be
// moved in the other.
QString displayText(const HartTraceEntry& entry, int column)
{
    switch (column) {
    case 0: {
        if (!entry.timestamp.isValid())
            return QString();
        const QTime clock = entry.timestamp.time();
        // A valid time gives 12 characters, such as "13:05:09.042", which with the terminator fits
        // into the 16 bytes.
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", clock.hour(), clock.minute(),
                                         clock.second(), clock.msec());
        return QString::fromLatin1(text, length);
    }
    case 1:
        return entry.direction;
    case 2:
        return entry.transactionId == 0 ? QStringLiteral("--") : QString::number(entry.transactionId);
    case 3:
        return placeholderWhenEmpty(entry.address);
    case 4:
        // Command 0 is a real command, so only negative numbers count as none.
        return entry.command < 0 ? QStringLiteral("--") : QString::number(entry.command);
    case 5:
        return entry.data;
    case 6:
        return entry.result;
    // Reached for column 7 alone, because data rejects columns outside 0..7 before calling.
    default:
        return entry.checksum;
    }
}

} // namespace

QString hartTraceTimestampText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    // The common case without the locale machinery of QDateTime::toString, which costs more
    // than the rest of a row when thousands of rows are searched or exported.
    const QDate date = time.date();
    const QTime clock = time.time();
    // Within these years %04d yields exactly four digits and the text is always 23 characters
    // long; other years take the slower route.
    if (date.year() < 1000 || date.year() > 9999)
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(),
                                     date.day(), clock.hour(), clock.minute(), clock.second(), clock.msec());
    return QString::fromLatin1(text, length);
}

HartTraceModel::HartTraceModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int HartTraceModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : int(entries.size());
}

int HartTraceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant HartTraceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= entries.size())
        return QVariant();
    const HartTraceEntry& entry = entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Only the display text depends on the column; the other roles answer alike for the whole
        // row.
        if (index.column() < 0 || index.column() >= kColumnCount)
            return QVariant();
        return displayText(entry, index.column());
    case Qt::ToolTipRole:
        return entry.detail;
    case EntryRole:
        return QVariant::fromValue(entry);
    case ProblemRole:
        return entry.problem;
    case TimestampRole:
        return entry.timestamp;
    case RawHexRole:
        return bytesToHex(entry.raw);
    default:
        return QVariant();
    }
}

QVariant HartTraceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        static const QStringList headers = {
            QStringLiteral("时间"), QStringLiteral("方向"), QStringLiteral("事务"), QStringLiteral("地址"),
            QStringLiteral("CMD"),  QStringLiteral("数据"), QStringLiteral("结果"), QStringLiteral("校验"),
        };
        if (section < 0 || section >= headers.size())
            return QVariant();
        return headers.at(section);
    }
    // The base class numbers the rows from 1 in the vertical header.
    return QAbstractItemModel::headerData(section, orientation, role);
}

int HartTraceModel::capacity() const
{
    return maximumRows;
}

void HartTraceModel::setCapacity(int capacity)
{
    capacity = qBound(kMinimumCapacity, capacity, kMaximumCapacity);
    if (capacity == maximumRows)
        return;
    maximumRows = capacity;
    // With 5000 entries and a new capacity of 2000, excess is 3000 and rows 0 to 2999 go; when
    // growing it is negative and nothing is removed.
    const int excess = int(entries.size()) - maximumRows;
    if (excess > 0) {
        beginRemoveRows(QModelIndex(), 0, excess - 1);
        entries.erase(entries.begin(), entries.begin() + excess);
        endRemoveRows();
    }
}

HartTraceEntry HartTraceModel::entryAt(int row) const
{
    if (row < 0 || row >= entries.size())
        return HartTraceEntry();
    return entries.at(row);
}

void HartTraceModel::append(HartTraceEntry entry)
{
    if (!entry.timestamp.isValid())
        entry.timestamp = QDateTime::currentDateTime();

    // Room is made before inserting, so the list never exceeds the capacity: 5000 entries at
    // capacity 5000 give 1, and row 0 goes; 4999 entries give 0.
    const int overflow = int(entries.size()) - maximumRows + 1;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, overflow - 1);
        entries.erase(entries.begin(), entries.begin() + overflow);
        endRemoveRows();
    }

    // Taken after the removal, which may have shortened the list.
    const int row = int(entries.size());
    beginInsertRows(QModelIndex(), row, row);
    entries.append(std::move(entry));
    endInsertRows();
}

void HartTraceModel::clear()
{
    // A reset makes views drop selection and scroll position, so an empty model skips it.
    if (entries.isEmpty())
        return;
    beginResetModel();
    entries.clear();
    endResetModel();
}
