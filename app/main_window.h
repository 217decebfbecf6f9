#pragma once

// The program's only top-level window: the navigation window of the widget kit with the general
// device page, the instrument settings, the DD hub and the software update, plus one workspace
// page per package of the managed DD library below the hub. The window also keeps that library:
// imports into the managed folder, restores it at start-up, renames and deletes packages, and
// stores every change in the INI settings file at once.
//
// Implementation files: main_window.cpp (construction, pages, centre title),
// main_window_hub.cpp (the hub page, its cards, search and status line),
// main_window_library.cpp (import, attach, store),
// main_window_restore.cpp (restore at start-up, rename, delete).

#include "dd_library_metadata.h"
#include "dd_library_settings.h"
#include "fluent_window.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class HomePage;
class QVBoxLayout;
class SoftwareUpdatePage;

namespace FluentQt {
class CaptionLabel;
class CardWidget;
class SearchLineEdit;
}

class MainWindow : public FluentQt::FluentWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The library, in library order: the packages with a page, and the stored packages whose file
    // could not be used at start-up (missing, changed in size, no longer a regular zip file: kept,
    // with the reason on their card, and looked at again at the next start, until the user deletes
    // them), together with the packages of older settings not identified yet (a reason when their
    // file cannot be read now, none when their card opens them).
    QList<DdLibraryRecord> ddLibraryPackages() const { return ddPackages; }
    QList<DdLibraryRecord> unavailableDdLibraryPackages() const { return unavailableDdPackages; }
    QString unavailableDdPackageReason(const QString& id) const { return unavailableDdReasons.value(id.toLower()); }
    // The stored entries that do not decode to a package, each shown on a card of its own under
    // the key "entry-" and the SHA-256 of its compact JSON, until the user deletes it.
    QList<QByteArray> undecodableDdLibraryEntries() const;

    // Library operations; every outcome is reported through showDdStatus.
    void chooseDdPackage();
    void loadDdPackageAsPage(const QString& path);
    void renameDdPackage(const QString& id);
    void deleteDdPackage(const QString& id);
    // Opens the package's workspace; a package of older settings not identified yet is identified
    // first (its archive read as an import reads it).
    void openDdWorkspace(const QString& id);

private:
    // Pages and centre title (main_window.cpp).
    void populateInterfaces();
    void setupCenterTitle();
    void updateCenterTitle();
    void repositionCenterTitle();

    // Hub page (main_window_hub.cpp).
    QWidget* createDdHubPage();
    void addDdPackageCard(const DdLibraryRecord& record);
    void refreshDdPackageCard(const DdLibraryRecord& record);
    void addUnavailableDdPackageCard(const DdLibraryRecord& record, const QString& reason);
    void addUnidentifiedDdPackageCard(const DdLibraryRecord& record);
    void removeDdCard(const QString& key);
    void filterDdPackageCards(const QString& text);
    void refilterDdPackageCards();
    void applyFilterToNewCard(QWidget* card);
    void updateDdHubState();
    void showDdStatus(const QString& text);
    // A notice of its own beside the hub's status line (which stays as it is), closed by the user.
    void showDdNotice(const QString& text);

    // Import, attach and store (main_window_library.cpp).
    // Reads, checks and adds the archive at `path`; with `replacing`, the package of older
    // settings not identified yet that the archive is, whose record the package takes the place of.
    void importDdArchive(const QString& path, const QString& replacing);
    bool attachManagedDdPackage(DdLibraryRecord record, bool open, bool persist, QString* error,
                                const QString& replacing = QString());
    void dropUnidentifiedDdPackage(const QString& id);
    void updateDdPackageMetadata(const QString& id, const QString& identitySummary);
    // Stores one change of the library (see storeDdLibraryChange): made on the library as stored,
    // or, when none is stored yet, the window's whole library (the change made in it already).
    bool persistDdChange(const DdLibraryEdit& edit, QString* error, QString* keptAside = nullptr) const;
    QString routeKeyForId(const QString& id) const;
    int indexOfDdPackage(const QString& id) const;
    int indexOfUnavailableDdPackage(const QString& id) const;
    // Whether a package of the library (one with a page or one whose file is missing) has the
    // cache key; the extracted tree of a key that none has is removed, and the note of a removal
    // that failed ("；DD 缓存清理失败：%1") returned for the status text.
    bool ddCacheKeyInUse(const QString& key) const;
    QString removeUnusedDdCacheEntry(const QString& key);

    // Restore, rename and delete (main_window_restore.cpp).
    void restoreDdPackages();
    void identifyDdPackage(const QString& id);
    void deleteUndecodableDdEntry(const QString& key);
    QString displayNameOfDdPackageUsingFile(const QString& path) const;

    FluentQt::CaptionLabel* centerTitleLabel = nullptr;
    HomePage* homePage = nullptr;
    QWidget* ddHubPage = nullptr;
    FluentQt::CardWidget* ddEmptyStateCard = nullptr;
    QWidget* ddCardContainer = nullptr;
    QVBoxLayout* ddCardLayout = nullptr;
    FluentQt::CaptionLabel* ddStatusLabel = nullptr;
    FluentQt::SearchLineEdit* ddSearchEdit = nullptr;
    SoftwareUpdatePage* softwareUpdatePage = nullptr;
    QList<DdLibraryRecord> ddPackages;
    QList<DdLibraryRecord> unavailableDdPackages;
    // The identifiers of the two lists, in lower case: whether a package is in the library is
    // known without a look through thousands of records.
    QSet<QString> ddPackageIds;
    QSet<QString> unavailableDdPackageIds;
    // Why each package of `unavailableDdPackages` cannot be opened now, by lower-case identifier.
    QHash<QString, QString> unavailableDdReasons;
    // Of the library list as read at start-up (or migrated), what no record holds: its entries
    // that do not decode and the names older settings kept by content id. Every store carries
    // them, also one made when the file holds no readable library any more.
    QByteArray ddCarriedMetadata;
    struct UndecodableDdEntry
    {
        QString key;      // "entry-" and the SHA-256 of `entry`
        QByteArray entry; // compact JSON
    };
    QList<UndecodableDdEntry> undecodableDdEntries;
};
