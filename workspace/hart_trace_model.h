#pragma once

// The structured trace under a frame monitor: one entry per request written, frame received,
// incomplete frame and transaction event; the newest entries up to a capacity as an eight-column
// read-only table; a filter by search words, direction and problem flag; export of chosen rows as
// CSV or JSON.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringMatcher>

struct HartTraceEntry
{
    QDateTime timestamp;        // local time of the row; invalid in a default entry
    QString direction;          // "TX", "RX" or "事件"
    quint64 transactionId = 0;  // 0: none
    QString address;
    int command = -1;           // -1: none
    QByteArray raw;             // the bytes of the frame or request
    QString data;
    QString result;
    QString checksum;
    QString detail;             // several lines
    bool problem = false;       // the row reports a fault
};

Q_DECLARE_METATYPE(HartTraceEntry)

// A row's local time as "yyyy-MM-dd HH:mm:ss.zzz"; empty for an invalid time.
QString hartTraceTimestampText(const QDateTime& time);

class HartTraceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        EntryRole = Qt::UserRole + 1,      // the whole HartTraceEntry
        ProblemRole = Qt::UserRole + 2,    // bool
        TimestampRole = Qt::UserRole + 3,  // QDateTime
        RawHexRole = Qt::UserRole + 4,     // the raw bytes as spaced upper-case hex
    };

    explicit HartTraceModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows beyond the capacity are dropped oldest first. The capacity stays within 1..1000000.
    int capacity() const;
    void setCapacity(int capacity);

    // A copy of the row; a default entry for a row that does not exist.
    HartTraceEntry entryAt(int row) const;

    // Appends at the end, dropping the oldest row when the model is full. An invalid time stamp
    // becomes the current time.
    void append(HartTraceEntry entry);
    void clear();

    // Writes the given model rows, in the order given, to `path`: JSON when the file suffix is
    // "json" in any letter case, else CSV. Rows that do not exist are skipped. The file is replaced
    // only when it was written completely. `error` may be null.
    bool exportRows(const QString& path, const QList<int>& rows, QString* error) const;

private:
    QList<HartTraceEntry> entries;
    int maximumRows = 5000;
};

class HartTraceFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit HartTraceFilterProxyModel(QObject* parent = nullptr);

    QString searchText() const;
    QString directionFilter() const;
    bool issuesOnly() const;

public slots:
    // Words separated by white space; a row passes when every word occurs, ignoring case, in its
    // time, direction, transaction, address, command, raw hex, data, result, checksum or detail.
    void setSearchText(const QString& text);
    // "TX", "RX", "事件" (ignoring case), or empty for every direction.
    void setDirectionFilter(const QString& direction);
    void setIssuesOnly(bool issuesOnly);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // One search word, ready to be looked for in the texts of many rows.
    struct SearchWord
    {
        QStringMatcher matcher;
        bool mayMatchTime = false;  // only digits and the punctuation of a time stamp
        bool mayMatchHex = false;   // only hexadecimal digits
    };

    QString search;
    QString direction;
    bool problemsOnly = false;
    QList<SearchWord> words;  // the search text split at white space
};
