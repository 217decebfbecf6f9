#pragma once

// The workspace of one opened DD package. The page loads the package into its own catalog, turns
// the catalog's command records into command definitions, binds one DD revision of the package
// (the execution revision) to the device that the shared HART session has identified with command
// 0, and shows the DD's menus or its commands as one browse tree. It never owns the serial port:
// it follows the session of the general device page (HomePage), mirrors that page's traffic in its
// own frame monitor while it is visible, and sends only through that page.
//
// The shell creates the page with the path of the package (a managed zip archive, a directory or a
// single DD file) and the one HomePage, checks isLoaded(), then sets the display name and connects
// managementRequested(); a page that did not load is complete but empty, and the shell drops it.
//
// Implementation files: dd_device_page.cpp (construction, layout, wiring, log, teardown),
// dd_device_page_identity.cpp (execution revision, identity gate, session badge),
// dd_device_page_tree.cpp (the menu tree and the current-item accessors),
// dd_device_page_library.cpp (the command library and the command rows),
// dd_device_page_commands.cpp (command lookups),
// dd_device_page_detail.cpp (the detail dialog, the request form, the menu form's hooks and the
// menu breadcrumb), dd_device_page_preview.cpp (what the detail dialog shows for each item),
// dd_device_page_send.cpp (single commands, routing of completed frames, value caches),
// dd_device_page_batch.cpp (menu batches, time-outs and failures of the page's transactions),
// dd_device_page_method.cpp (METHOD runs).

#include "dd_catalog.h"
#include "dd_menu_command_request.h"
#include "dd_method_validation.h"
#include "hart_command.h"
#include "hart_device_identity.h"
#include "hart_frame.h"
#include "hart_operation_safety.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class DdMenuFormWidget;
struct HartOperationConfirmationContext;
class DdMethodInterpreter;
class HartMonitorPanel;
class HartOperationController;
class HartTransport;
class HomePage;
class QDialog;
class QPlainTextEdit;
class QTreeWidgetItem;
class QVBoxLayout;

namespace FluentQt {
class BreadcrumbBar;
class CaptionLabel;
class HeaderCardWidget;
class InfoBadge;
class PrimaryPushButton;
class PushButton;
class SearchLineEdit;
class StrongBodyLabel;
class TableWidget;
class TitleLabel;
class TransparentToolButton;
class TreeWidget;
}

namespace FluentUi {
class StableSegmentedWidget;
}

// Data roles of column 0 of the browse tree.
namespace DdTreeRole {
enum : int {
    CommandIndex = Qt::UserRole,      // int: index into the page's tree commands; -1 for other items
    CommandId = Qt::UserRole + 1,     // command items: HartCommandDefinition::id
    DdText = Qt::UserRole + 2,        // the DD text drawn as the second line of the name column
    Kind = Qt::UserRole + 3,          // "menu", "method", "variable", "command", "collection",
                                      // "edit-display" or "folder"
    MethodName = Qt::UserRole + 4,
    VariableName = Qt::UserRole + 5,
    MenuName = Qt::UserRole + 6,
    CollectionName = Qt::UserRole + 7,
    EditDisplayName = Qt::UserRole + 8,
    Revision = Qt::UserRole + 9,      // menus, METHODs, variables: revision of the catalog record
};
}

class DdDevicePage : public QWidget
{
    Q_OBJECT

public:
    // One step of a menu batch.
    struct PendingBatchCommand
    {
        HartCommandDefinition command;
        QByteArray payload;
        HartExecutionSafetyPlan plan;
        HartCommandDefinition readBack;  // command number -1 when none
    };

    // The colours of failure lines and of warnings in the page log: the kit's error and warning
    // colours of the light theme.
    static constexpr const char* kLogErrorColor = "#c42b1c";
    static constexpr const char* kLogWarningColor = "#9d5d00";

    // After this many steps (items made, menu entries of every kind handled and names examined)
    // the menu tree lists no further entry of any menu (one item counts those left out), no longer
    // expands an edit display, collection, METHOD or variable it has already expanded once, its
    // edit-display index lists no more displays, and a variable lists no more related commands;
    // items say so.
    static constexpr int kMenuTreeItemBudget = 20000;
    // The commands the command library lists at most (a DD has a few hundred); one item counts
    // the others that pass the filter.
    static constexpr int kCommandLibraryLimit = 5000;
    // The METHODs an edit display lists in the menu tree at most; one item counts the others.
    static constexpr int kEditDisplayMethodLimit = 50;

    // Loads the package synchronously and builds the whole page; never fails as such: a failed
    // load leaves loadError() set. `homePage` may be null (the page then only browses).
    DdDevicePage(const QString& packagePath, HomePage* homePage, QWidget* parent = nullptr);
    // The same for a zip archive of the library, loaded only while its bytes still have the
    // SHA-256 `packageKey` (its identifier); other bytes leave loadError() set and load nothing.
    DdDevicePage(const QString& packagePath, const QString& packageKey, HomePage* homePage, QWidget* parent);
    // Cancels what the page still has in flight ("DD 页面已关闭") and gives back its lease.
    ~DdDevicePage() override;

    // What the shell reads.
    bool isLoaded() const;
    QString loadError() const;
    QString pageTitle() const;
    // The managed archive the package came from, else the directory that was read.
    QString sourcePath() const;
    QString deviceIdentitySummary() const;
    QString deviceIdentityDisplayName() const;
    // The trimmed name becomes the title; a blank name is ignored.
    void setDisplayName(const QString& name);
    // One line in the page's log; an empty colour is the log's plain text colour.
    void appendLog(const QString& line, const QString& colour = QString());

    // The identity gate every DD command, menu-batch step and METHOD passes before anything is
    // sent: true only when `revision` (blank: the package's preferred revision) is the execution
    // revision bound to the online device and that device matches it. Otherwise false with the
    // reason in `error` (may be null); on success `error` is cleared.
    bool validateIdentityForExecution(const QString& revision, QString* error) const;
    // The verdict for a revision, or for the execution revision when `revision` is blank.
    HartDeviceDescriptionMatch identityMatchForRevision(const QString& revision) const;
    // The device profile request previews are built from.
    HartDeviceProfile currentDevice() const;

    // The browse tree.
    bool isMenuBrowseMode() const;
    // Selects the first item (pre-order) of that kind whose data in `role` equals `value` ignoring
    // case, and scrolls to it; false when there is none or `value` is empty.
    bool selectTreeObject(const QString& kind, int role, const QString& value);
    // The catalog record of the current item; an empty record when the current item is of another
    // kind or there is none.
    DdMethod selectedMethod() const;
    DdObject selectedVariable() const;
    DdMenu selectedMenu() const;
    DdCollection selectedCollection() const;
    DdEditDisplay selectedEditDisplay() const;
    // The current command item's definition, valid until the next rebuild of the tree; null when
    // the current item is not a command.
    const HartCommandDefinition* selectedCommand() const;

    // Command lookups. A blank revision stands for the execution revision, and for every revision
    // while there is none. By number: the sendable definition first, then one with request fields,
    // then the first; a default definition (number -1) when none. For a variable: the commands
    // that carry it in their request or response, or name it in their DD item texts, one per
    // command number.
    HartCommandDefinition findCommandByNumber(int commandNumber, const QString& revision) const;
    QList<HartCommandDefinition> findCommandsForVariable(const QString& variableName, const QString& revision) const;
    // The first read command of the write command's revision whose response carries every request
    // field of the write command (exact names); -1 for a command that is no write with request
    // fields, or when there is none.
    int pairedReadCommandNumber(const HartCommandDefinition& writeCommand) const;
    // The safety plan of a command of the package, worked out once per command.
    HartExecutionSafetyPlan planFor(const HartCommandDefinition& command) const;

    // The detail dialog (a separate window, hidden until asked for).
    // Refreshes the dialog for the current tree item and brings it to the front.
    void showCommandDetailDialog();
    // Selects the root menu of the execution revision in the tree, then shows the dialog.
    void showRootMenuDialog();
    // Builds the request form for the command (null: none): one editor per request field when
    // every field has a size, else the hex box with the command's default payload. Nothing
    // changes when the form already belongs to that command.
    void rebuildRequestForm(const HartCommandDefinition* command);
    // The request payload of the selected command as the form gives it; on failure an empty
    // payload and the message in `error` (may be null), which is cleared otherwise.
    QByteArray currentPayload(QString* error) const;

    // What the user starts. A single command goes through the page's operation controller, which
    // plans, confirms, leases and verifies it; true when the controller took it. Refused (and
    // logged) while a menu batch or METHOD runs and by the identity gate.
    bool sendCommandDefinition(const HartCommandDefinition& command, const QByteArray& payload);
    // The direct-send button of a command row: that tree command with its default field values.
    void sendCommandAt(int row);
    // Runs the requests of a menu, one after another under the page's exclusive lease; a write
    // batch is confirmed once and every write is proven by its read-back before the next request.
    void startMenuBatch(const QList<DdMenuCommandRequest>& requests, bool write);
    // Runs the METHOD selected in the browse tree on the page's interpreter.
    void runSelectedMethod();

signals:
    // The user asked to go back to the DD package management.
    void managementRequested();

private:
    friend struct DdDevicePageTestAccess;  // defined only in the tests

    // Construction, layout and wiring (dd_device_page.cpp).
    // Both public constructors: a key (not null) is the one the archive's bytes must have.
    DdDevicePage(const QString& packagePath, const QString* packageKey, HomePage* homePage, QWidget* parent);
    void loadPackage(const QString& packagePath, const QString* packageKey);
    FluentQt::HeaderCardWidget* createCommandPanel();
    FluentQt::HeaderCardWidget* createMonitorPanel();
    void connectSignals();
    void connectSession();
    void applyBrowseMode();
    void handleHomePageDestroyed();
    void resetRunState();
    // Hides the menu form of the detail area and empties it.
    void clearMenuGrid();

    // The detail dialog (dd_device_page_detail.cpp).
    void createDetailDialog();
    QWidget* createDetailContent();
    void installMenuFormHooks();
    void connectDetailSignals();
    void openClickedTreeItem(QTreeWidgetItem* item);
    QStringList menuPathTo(const QString& targetMenu) const;
    void updateMenuNavigation(const DdMenu& menu);

    // What the detail dialog shows (dd_device_page_preview.cpp): updatePreview for the current
    // tree item, through one of the others.
    void updatePreview();
    void updatePreviewForCommand(const HartCommandDefinition& command);
    void updatePreviewForMethod(const DdMethod& method);
    void updatePreviewForMenu(const DdMenu& menu);
    void updatePreviewForCollection(const DdCollection& collection);
    void updatePreviewForEditDisplay(const DdEditDisplay& editDisplay);
    void updatePreviewForVariable(const DdObject& object);
    void updateEmptyPreview();
    // The overview of a DD item that is not sent itself: the lines, the note in the frame
    // preview, no send and no request form.
    void showItemOverview(const QStringList& lines, const QString& previewNote);
    void appendPayloadStructureRows(const QString& direction, const QList<HartCommandField>& fields);

    // Execution revision, gate and badge (dd_device_page_identity.cpp).
    // Binds the execution revision to the current online identity; called whenever it changes.
    void bindExecutionIdentity();
    // The execution revision's key ("05/02"); empty while none is bound.
    QString executionRevision() const;
    void updateSessionBadge();
    void abortOwnedOperationsForIdentityChange(const QString& reason);
    void handleOnlineIdentityChanged(const HartOnlineDeviceIdentity& identity);
    void handleDeviceProfileChanged(const HartDeviceProfile& profile);
    void raiseGeneration();

    // The menu tree (dd_device_page_tree.cpp).
    void refreshBrowseTree();
    void refreshMenuTree();
    void appendMenuTreeItems(QTreeWidgetItem* parent, const DdMenu& menu, QSet<QString>* visited);
    void appendMethodTreeItem(QTreeWidgetItem* parent, const QString& name, QSet<int>* shownCommands,
                              const QString& revision);
    void appendVariableTreeItem(QTreeWidgetItem* parent, const QString& name, const QString& kind,
                                QSet<int>* shownCommands, const QString& revision);
    void appendCollectionTreeItem(QTreeWidgetItem* parent, const QString& name);
    void appendEditDisplayTreeItem(QTreeWidgetItem* parent, const QString& name);
    QTreeWidgetItem* appendMenuItem(QTreeWidgetItem* parent, const DdMenu& menu);
    // Whether the edit display, collection, METHOD or variable of that kind and key, which has
    // children to show, gets them: not when the tree is past its budget and has expanded it
    // before (the tree then says so at its end).
    bool expandsGroup(const QString& kind, const QString& key);
    // What a rebuild works out once for a variable (by name and revision) or a METHOD, however
    // often the menus list it: the related commands (variables only) and their numbers as the tool
    // tip lists them, and whether the command filter lets one of them through.
    struct TreeCommandFacts
    {
        QList<HartCommandDefinition> related;
        QString numbers;
        bool anyCommandPasses = false;
        int commandsUntilOnePasses = 0;  // variables: the commands tested for that answer
    };
    TreeCommandFacts variableFacts(const QString& name, const QString& revision);
    TreeCommandFacts methodFacts(const DdMethod& method);
    bool menuItemMatchesQuery(const QString& name, const QString& label, const QString& localizedLabel) const;
    QString displayName(const QString& name, const QString& label, const QString& localizedLabel) const;
    QString searchQuery() const;
    // Ends a rebuild: shows the tree again, makes `current` the current item (with none, the
    // detail area is refreshed for no item) and gives the command rows in view their send button.
    void installTree(QTreeWidgetItem* current);
    void setTreeHeader();
    void expandTopTwoLevels();

    // The command library and the command rows (dd_device_page_library.cpp).
    void refreshCommandTable();
    bool commandMatchesFilter(const HartCommandDefinition& definition) const;
    QTreeWidgetItem* appendCommandTreeItem(QTreeWidgetItem* parent, const HartCommandDefinition& definition);
    // A command row gets its direct-send button in column 4 when it comes into view (a tree may
    // hold thousands of command rows; a widget for each would make every keystroke slow).
    void watchCommandRows();
    void installVisibleSendButtons();
    void installCommandSendButton(QTreeWidgetItem* item);

    // Command lookups (dd_device_page_commands.cpp).
    void indexCommands();
    QString lookupScope(const QString& revision) const;
    const HartCommandDefinition* findMenuCommand(const QString& entryName, const QString& revision) const;

    // Single commands, routing and value caches (dd_device_page_send.cpp).
    // Sends under the page's lease without planning or confirming: the transaction identifier, or
    // 0 with the reason in `error` (may be null). `timeoutMs` -1: the device profile's time-out.
    quint64 submitCommandDefinition(const HartCommandDefinition& command, const QByteArray& payload, QString* error,
                                    int timeoutMs);
    // Whose transaction a relayed event concerns. The page's pending METHOD or batch transaction is
    // let go of either way; it is handed on only while its run and the page's generation are current.
    enum class OwnTransaction { None, Stale, Method, Batch };
    OwnTransaction claimTransaction(quint64 transactionId);
    void handleTransactionCompleted(quint64 transactionId, const HartFrame& frame);
    void handleOperationFrame(int commandNumber, const HartFrame& frame, bool readBack, bool finalFrame);
    void handleCompletedFrame(const HartFrame& frame);
    // `responseData` is the whole data field, response code and device status included. The names
    // of the variables remembered.
    QStringList rememberDecodedResponse(int commandNumber, const QByteArray& responseData);
    // The "发送 DD 命令" button: the selected command with the request form's payload.
    void sendSelectedCommand();
    // Fills the write command's request editors from the last response of its paired read.
    void fillRequestFormFromLastRead();

    // Menu batches (dd_device_page_batch.cpp).
    void sendNextMenuBatchCommand();
    void scheduleNextMenuBatchCommand();
    void sendMenuBatchReadBack();
    void handleMenuBatchFrame(const HartFrame& frame);
    void finishMenuBatch(bool ok, const QString& message);
    void handleMenuBatchTimeout();
    void handleMenuBatchFailure(const QString& message);
    // Asks for the confirmation of a batch or METHOD run; false, with the refusal logged, when the
    // user declines or the online identity changed while the dialog was open (and when the page
    // was closed meanwhile, which the caller must then not touch).
    bool confirmOwnedOperation(const HartExecutionSafetyPlan& plan, const HartOperationConfirmationContext& context,
                               const QString& refusedText, const QString& identityChangedText);
    // The command the batch waits for: the read-back's in the read-back phase, else the step's.
    int currentBatchWireCommand() const;
    void handleTransactionTimedOut(quint64 transactionId, int commandNumber);
    void handleTransactionFailed(quint64 transactionId, int commandNumber, const QString& message);

    // METHOD runs (dd_device_page_method.cpp).
    void installMethodCallbacks();
    void clearMethodAuthorization();
    bool sendMethodCommand(const HartCommandDefinition& command, const QByteArray& payload, QString* error);
    std::optional<double> cachedMethodVariable(quint32 variableId) const;
    std::optional<int> selectMethodOption(const QString& prompt, const QList<QString>& options, int initialIndex);
    std::optional<double> inputMethodVariable(const QString& prompt, quint32 variableId);
    bool acknowledgeMethodMessage(const QString& title, const QString& text);
    void handleMethodFrame(const HartFrame& frame);
    void submitMethodReadBack();
    void handleMethodFinished();

    DdCatalog catalog;
    QList<HartCommandDefinition> commands;
    QList<HartCommandDefinition> treeCommands;
    QHash<int, QHash<QString, QString>> responseTextCache;
    QHash<quint32, double> variableValueCache;
    HomePage* homePage = nullptr;
    HartTransport* transport = nullptr;
    HartDeviceProfile deviceProfile;
    HartOnlineDeviceIdentity onlineIdentity;
    HartOperationController* controller = nullptr;
    QString resolvedSourcePath;
    QString loadErrorText;
    QString title;
    QString requestFormCommandId;
    DdMethodInterpreter* interpreter = nullptr;
    // Host callbacks of the interpreter under way that may open a dialog; the interpreter waits
    // on the stack below each of them.
    int methodPromptDepth = 0;
    quint64 methodTransactionId = 0;
    quint64 methodTransactionGeneration = 0;
    quint64 batchTransactionId = 0;
    quint64 batchTransactionGeneration = 0;
    quint64 leaseId = 0;
    quint64 generation = 1;
    quint64 methodRunGeneration = 0;
    quint64 batchRunGeneration = 0;
    QString methodRevision;
    DdMethod runningMethod;
    QSet<int> authorizedMethodCommands;
    QHash<int, HartExecutionSafetyPlan> authorizedMethodPlans;
    QHash<int, HartCommandDefinition> authorizedMethodReadBacks;
    HartCommandDefinition lastMethodCommand;
    QByteArray lastMethodPayload;
    HartFrame pendingMethodAck;
    bool methodReadBackPhase = false;
    QList<PendingBatchCommand> batchQueue;
    PendingBatchCommand currentBatchCommand;
    bool batchRunning = false;
    bool batchWrite = false;
    bool batchReadBackPhase = false;
    int batchTotal = 0;
    int batchProcessed = 0;
    int batchFailed = 0;  // steps of a read batch that read nothing (counted in batchProcessed)
    FluentQt::TitleLabel* titleLabel = nullptr;
    FluentQt::CaptionLabel* summaryLabel = nullptr;
    FluentQt::PushButton* managementButton = nullptr;
    FluentQt::InfoBadge* sessionBadge = nullptr;
    FluentUi::StableSegmentedWidget* browseModePivot = nullptr;
    FluentQt::SearchLineEdit* searchEdit = nullptr;
    FluentUi::StableSegmentedWidget* filterPivot = nullptr;
    FluentQt::CaptionLabel* treeSummaryLabel = nullptr;
    FluentQt::TreeWidget* tree = nullptr;
    FluentQt::PushButton* detailButton = nullptr;
    QWidget* detailContent = nullptr;
    QDialog* detailDialog = nullptr;
    FluentQt::CaptionLabel* overviewLabel = nullptr;
    QWidget* menuNavigationBar = nullptr;
    FluentQt::TransparentToolButton* menuBackButton = nullptr;
    FluentQt::BreadcrumbBar* breadcrumbBar = nullptr;
    QStringList menuPath;
    QWidget* payloadCard = nullptr;
    FluentQt::TableWidget* payloadTable = nullptr;
    QWidget* requestCard = nullptr;
    QWidget* previewCard = nullptr;
    FluentQt::StrongBodyLabel* menuFormTitle = nullptr;
    DdMenuFormWidget* menuForm = nullptr;
    QWidget* requestFormHost = nullptr;
    QVBoxLayout* requestFormLayout = nullptr;
    QList<QWidget*> requestFormEditors;
    bool structuredRequest = false;
    QPlainTextEdit* payloadEdit = nullptr;
    FluentQt::TableWidget* framePreviewTable = nullptr;
    FluentQt::PrimaryPushButton* sendButton = nullptr;
    FluentQt::PushButton* runMethodButton = nullptr;
    FluentQt::PushButton* fillFromLastReadButton = nullptr;
    HartMonitorPanel* monitor = nullptr;

    // The verdict on each METHOD body of the package, worked out when a METHOD is first shown or
    // run; the menu form, the METHOD preview and the run check share it.
    DdMethodValidations methodValidations;

    // The compiled DD file bound to the online identity (invalid while none matches).
    HartDeviceDescriptionIdentity boundExecutionIdentity;

    // Indexes over `commands`, built once after the load (the list never changes afterwards), and
    // the commands of the command library: one per number, in the library's order.
    QList<HartCommandDefinition> libraryCommands;
    QList<QString> commandScopeKeys;                      // ddRevisionScopeKey of each command
    // The command findCommandByNumber gives for a number, of all revisions and of one scope.
    QHash<int, qsizetype> commandByNumber;
    QHash<std::pair<int, QString>, qsizetype> commandByNumberInScope;
    // The first command of a case-folded DD name (else identifier) and a lookup scope.
    QHash<std::pair<QString, QString>, qsizetype> commandByMenuName;
    // The aliases of one command record share its field lists and DD item texts: commands that
    // share all four are one group, whose names are indexed once. Of each group only the commands
    // a lookup by variable can give are kept: of the group's commands of one scope and number, the
    // one findCommandByNumber would prefer; of those without a number, per scope and identifier,
    // the first sendable one, else the first. Positions ascending; groups by their first command.
    QList<QList<qsizetype>> commandGroupCandidates;
    QHash<QString, QList<qsizetype>> groupsByFieldName;   // case-folded request or response field
    QHash<QString, QList<qsizetype>> groupsByItemWord;    // lower-cased word of the DD item texts
    // The DD item texts lower-cased, and the library keywords they hold, once for each text
    // however many commands share it; by the text's storage, which `commands` keeps.
    struct FoldedItemText
    {
        QString lower;
        int keywords = 0;
    };
    QHash<std::pair<const QChar*, qsizetype>, qsizetype> foldedItemTextOf;
    QList<FoldedItemText> foldedItemTexts;
    const FoldedItemText* foldedItemText(const QString& text) const;
    // What pairedReadCommandNumber and planFor gave for a command, and how often an answer was
    // looked up or had to be worked out (for the benchmarks).
    mutable QHash<QString, int> pairedReads;
    mutable QHash<QString, HartExecutionSafetyPlan> plans;
    mutable qint64 commandAnswerLookups = 0;
    mutable qint64 commandAnswerSearches = 0;
    // What findCommandsForVariable gave, by name and lookup scope, and by group and lookup scope.
    mutable QHash<std::pair<QString, QString>, QList<HartCommandDefinition>> variableCommands;
    mutable QHash<std::pair<qsizetype, QString>, QList<HartCommandDefinition>> groupCommands;

    // Work of one tree rebuild: search answers and display names already worked out, and the
    // items the menu tree has made so far.
    mutable QString memoQuery;
    mutable QHash<QString, bool> queryMatches;
    mutable QString searchText;       // the search box's text the query was worked out from
    mutable QString searchTextQuery;
    mutable QString filterAnswersKey; // the command filter and search the answers hold for
    mutable QString filterAnswersQuery;
    mutable QHash<QString, bool> filterAnswers;  // by command identifier
    mutable QHash<qsizetype, bool> itemTextAnswers;  // by folded DD item text
    mutable QHash<QString, QString> displayNames;
    int menuTreeItems = 0;
    QSet<QString> expandedGroups;  // edit displays, collections, METHODs and variables
    QHash<std::pair<QString, QString>, TreeCommandFacts> treeVariableFacts;  // by name and lookup scope
    // The facts of a list of related commands that many variables share (by the list's storage).
    QHash<const HartCommandDefinition*, TreeCommandFacts> treeRelatedFacts;
    QHash<std::pair<QString, QString>, TreeCommandFacts> treeMethodFacts;    // by name and revision
    bool menuTreeGroupsCut = false;
    bool menuTreeEntriesCut = false;  // past the budget, menus listed only a count of their entries
};
