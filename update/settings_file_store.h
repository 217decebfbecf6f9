#pragma once

// The one way the program changes its INI settings file. A settings object writes the whole file
// again in its own escaped form, which can be much larger than the file it read (a control
// character that it read as it was takes up to four bytes once written), so the change is made on
// a copy in the file's folder, the copy is judged as the next start judges the file (its bounds,
// its values, and a fresh settings object reading it without an error), and only a copy that
// passes replaces the file, whole and at once; otherwise the file stays as it was, byte for byte.
// Other processes that write the file through a settings object are kept out meanwhile by the
// settings object's own lock file ("<file>.lock"), waited for kSettingsLockWaitMs at the most: an
// entry at the lock's path that no lock file can be (a folder, a link, a pipe) is cleared first
// without following it, and a lock that another process holds longer fails the store.
//
// A settings object keeps what it read of a file and does not read it again while its size and
// modification time stay the same; each store therefore leaves the file a modification time later
// than the one before it, so that every later reader in the process reads the new file.

#include "settings_file_rules.h"

#include <QSettings>
#include <QString>

#include <functional>

// Why a store did not change the file.
struct SettingsStoreFailure
{
    enum Kind {
        // The file as it is may not be opened: `reason` from settingsFileRefusal().
        FileRefused,
        // A settings object could not read the file as it is: `status`, and `reason` from
        // settingsReadStatusReason().
        FileUnreadable,
        // The change itself declined to write (its caller knows why).
        Declined,
        // The changed file would be beyond the bounds: `reason` from settingsFileBoundReason().
        ResultBeyondBounds,
        // The changed file would not be read for another reason: `reason` as for FileRefused and
        // FileUnreadable.
        ResultUnreadable,
        // The copy or the file could not be written.
        NotWritten,
        // Another process held the lock longer than kSettingsLockWaitMs: `reason` names the lock.
        Locked,
    };

    Kind kind = NotWritten;
    QString reason;
    QSettings::Status status = QSettings::NoError;
};

// How long a store waits for the lock that another process holds.
constexpr int kSettingsLockWaitMs = 4000;

// The change: sets and removes keys on a settings object that holds the file as it is now, whose
// extent is `current`; false to write nothing.
using SettingsFileChange = std::function<bool(QSettings& settings, const SettingsFileExtent& current)>;

// Makes `change` to the INI file at `path` (created when there is none). False, with `failure`
// filled when given, when the file is left as it was.
bool storeSettingsFile(const QString& path, const SettingsFileChange& change, SettingsStoreFailure* failure);

// Removes what stores killed halfway left beside the settings file at `path` (the copies
// "<file>.corvane-store-XXXXXX" a store makes its change on, and their settings objects' lock
// files; of the earlier form "<file>.XXXXXX" only names whose six characters mix capitals, small
// letters and digits), under the
// lock, so that no store of another process is under way (a lock held by another process is not
// waited for: nothing is removed then). Only regular files of exactly those names go; links and
// folders stay. The count of files removed; -1 when the lock was not had.
int pruneSettingsStoreLeftovers(const QString& path);
