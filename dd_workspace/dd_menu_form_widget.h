#pragma once

// One DD menu as a form: a column of cards and buttons, one per item of the menu that can be
// rendered, under a card that reads or writes the whole menu at once. A variable gets a card with
// its current value, an editor and read and write buttons; a sub-menu, a METHOD or a DD container
// gets a button that asks the owner to navigate, run or open it. The form never talks to the
// device: single commands and batches go to hooks its owner installs, navigation wishes and
// messages go out as signals.
//
// Typical owner set-up, once, before the first menu is shown:
//
//     form->setCatalog(&catalog);
//     form->setVariableCommandLookup([](const QString& variable) { return commandsCarrying(variable); });
//     form->setSendHandler([](const HartCommandDefinition& command, const QByteArray& payload) { ... });
//     form->setBatchSendHandler([](const QList<DdMenuCommandRequest>& requests, bool write) { ... });
//     connect(form, &DdMenuFormWidget::menuRequested, ...);   // and the four other signals
//     form->showMenu(menu, responseTextCache, transportOpen);

#include "dd_catalog.h"
#include "dd_menu_command_request.h"
#include "hart_command.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

class DdMenuFormWidget : public QWidget
{
    Q_OBJECT

public:
    // One editable variable of the menu on show: the write command chosen for it, the request
    // field of that command that carries it, and its editor on the variable's card (a kit
    // ComboBox, a kit LineEdit or a DdBitFieldEditor). The editor belongs to the card; the pointer
    // is valid only until the next clear().
    struct WriteBinding
    {
        QString variableName;
        HartCommandDefinition command;
        HartCommandField field;
        QWidget* editor = nullptr;
    };

    // The commands that carry a DD variable, by the variable's name.
    using VariableCommandLookup = std::function<QList<HartCommandDefinition>(const QString& variableName)>;
    // Sends one command with its payload; the form ignores the result.
    using SendHandler = std::function<bool(const HartCommandDefinition& command, const QByteArray& payload)>;
    // Starts a menu batch: the requests in the order they go out, false for a read, true for a write.
    using BatchSendHandler = std::function<void(const QList<DdMenuCommandRequest>& requests, bool write)>;

    // Empty and hidden until a menu is shown.
    explicit DdMenuFormWidget(QWidget* parent = nullptr);
    ~DdMenuFormWidget() override;

    // The catalog (not owned) and the hooks; none of them re-renders the menu on show.
    void setCatalog(const DdCatalog* catalog);
    void setVariableCommandLookup(VariableCommandLookup lookup);
    void setSendHandler(SendHandler handler);
    void setBatchSendHandler(BatchSendHandler handler);

    // Renders the menu from scratch: the batch card, then one widget per item of kind "menu",
    // "method", "variable", "collection", "array" or "edit-display" (exact spelling) in menu order.
    // `values` is the value text of every decoded response field by command number and field
    // name; `sessionActive` tells whether the HART link can be used now. Without a catalog or for
    // a menu without a name the form stays empty and hidden.
    void showMenu(const DdMenu& menu, const QHash<int, QHash<QString, QString>>& values, bool sessionActive);
    // Empties the form (the widgets go with the next pass of the event loop) and hides it.
    void clear();

    // What the user has typed or chosen in an editor and not yet written survives the next
    // showing of the same menu (a redraw after a read, a session or profile change): the editor
    // comes back with the user's value instead of the value read. Showing another menu starts
    // from the values again. The owner lets go of the typed values of the variables a response
    // has just supplied, so that the value read shows, or of all of them when the device changes.
    void forgetTypedValues(const QStringList& variableNames);
    void forgetTypedValues();

    // The text an editor stands for: the current item's data of a ComboBox as a signed 32-bit
    // decimal ("0" without data), the text of a LineEdit as typed, the raw value of a
    // DdBitFieldEditor in decimal; empty for any other widget.
    QString inputValue(QWidget* editor) const;

    // The requests of a menu write: one per distinct sendable write command of the bindings,
    // ascending command number (equal numbers by command id), each request field filled from the
    // menu's editor for it or else from the value last read for a field of that exact name (the
    // responses of lower command numbers first). On failure an empty list and the reason in
    // `*error` (which may be null); on success `*error` is cleared.
    QList<DdMenuCommandRequest> buildWriteBatch(QString* error) const;

signals:
    // Show the sub-menu of that name.
    void menuRequested(const QString& name);
    // Open the DD item of that kind ("collection", "array" or "edit-display") and name.
    void objectRequested(const QString& kind, const QString& name);
    // Run the METHOD of that name.
    void methodRequested(const QString& name);
    // Open the full request form of the command with that id.
    void commandRequested(const QString& commandId);
    // A line for the owner's log; the form sends only errors.
    void messageRequested(const QString& message, bool error);

private:
    void addVariable(const DdMenuItem& item, const QHash<int, QHash<QString, QString>>& values, bool sessionActive);
    void addMethod(const DdMenuItem& item, bool sessionActive);
    void addSubmenu(const DdMenuItem& item);
    void addObjectLink(const DdMenuItem& item);
    void addBatchActions(bool sessionActive);
    // Keeps what the user enters in the editor of that variable for the next showing.
    void watchTypedValue(const QString& variableName, QWidget* editor);

    // The requests of a menu read: every registered read command once, ascending command number
    // (equal numbers by command id), each with its default payload.
    QList<DdMenuCommandRequest> buildReadBatch() const;
    void startReadBatch();
    void startWriteBatch();

    const DdCatalog* catalog = nullptr;
    VariableCommandLookup variableCommandLookup;
    SendHandler sendHandler;
    BatchSendHandler batchSendHandler;
    QHash<QString, HartCommandDefinition> sendableReadCommands;
    QList<WriteBinding> writeBindings;
    QHash<int, QHash<QString, QString>> menuValues;
    // The user's editor values (as inputValue reads them) by variable name, and the menu they
    // belong to (its revision and name).
    QHash<QString, QString> typedValues;
    QString typedValuesMenu;
    QVBoxLayout* formLayout = nullptr;
};
