// The DD menu form showing a menu of 200 variables under the offscreen platform: every variable
// has a read and a write command (five variables per command) and a value read before, so each
// card gets its value line, an editor (a line edit, a drop-down of six options or a bit-field
// editor) and both buttons. Each showing replaces the cards of the previous one; the time
// includes the deletion of those old widgets, and in the second case also the layout and the
// painting of the new ones in a visible window.

#include "dd_menu_form_widget.h"

#include "dd_catalog.h"
#include "dd_test_catalog.h"
#include "gui_benchmark_main.h"
#include "hart_command.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollArea>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

const QString kRevision = QStringLiteral("05/01");
constexpr int kVariables = 200;
constexpr int kVariablesPerCommand = 5;

struct MenuWorkload
{
    DdCatalog catalog;
    QHash<QString, QList<HartCommandDefinition>> commandsByVariable;
    DdMenu menu;
    QHash<int, QHash<QString, QString>> values;
};

DdObject workloadVariable(int index)
{
    const QString name = QStringLiteral("menu_var_%1").arg(index);
    const uint id = 16400 + uint(index);
    switch (index % 10) {
    case 0:
    case 1: {
        DdObject object = ddTestVariable(kRevision, id, name, QStringLiteral("ENUMERATED"), 1);
        for (int code = 0; code < 6; ++code)
            object.enumMembers.append(ddTestEnumMember(code, QStringLiteral("Option %1").arg(QChar('A' + code))));
        return object;
    }
    case 2: {
        DdObject object = ddTestVariable(kRevision, id, name, QStringLiteral("UNSIGNED"), 1);
        object.bitFields = {ddTestBitField(QStringLiteral("low_mode"), 0x0F, 0, {0, 1, 2, 3}, {{1, QStringLiteral("Linear")}}),
                            ddTestBitField(QStringLiteral("high_mode"), 0xF0, 4, {0, 1}, {{1, QStringLiteral("REVERSE")}})};
        return object;
    }
    default: {
        DdObject object = ddTestVariable(kRevision, id, name, QStringLiteral("FLOAT"), 4);
        object.unitText = QStringLiteral("mA");
        object.labelEn = QStringLiteral("Upper Range Value %1").arg(index);
        return object;
    }
    }
}

const MenuWorkload& workload()
{
    static const MenuWorkload built = [] {
        MenuWorkload w;
        DdTestCatalogContent content;
        for (int i = 0; i < kVariables; ++i) {
            content.objects.append(workloadVariable(i));
            w.menu.items.append(DdMenuItem{QStringLiteral("variable"), uint(i), content.objects.last().name});
        }
        const int groups = kVariables / kVariablesPerCommand;
        for (int g = 0; g < groups; ++g) {
            QList<uint> ids;
            for (int k = 0; k < kVariablesPerCommand; ++k)
                ids.append(16400 + uint(g * kVariablesPerCommand + k));
            const uint readId = 1000 + uint(g);
            const uint writeId = 2000 + uint(g);
            content.objects.append(ddTestCommand(kRevision, readId, QStringLiteral("read_group_%1").arg(g),
                                                 QStringLiteral("read"), 128 + g));
            content.objects.append(ddTestCommand(kRevision, writeId, QStringLiteral("write_group_%1").arg(g),
                                                 QStringLiteral("write"), 128 + groups + g));
            content.commandTemplates.append(ddTestCommandRecord(kRevision, readId, 128 + g, {}, ids));
            content.commandTemplates.append(ddTestCommandRecord(kRevision, writeId, 128 + groups + g, ids, ids));
        }
        w.menu.name = QStringLiteral("big_menu");
        w.menu.revision = kRevision;
        w.catalog = ddTestCatalog(content);

        const QList<HartCommandDefinition> commands = HartCommandRepository::commandsFromCatalog(w.catalog);
        for (const HartCommandDefinition& command : commands) {
            for (const HartCommandField& field : command.requestFields + command.responseFields) {
                QList<HartCommandDefinition>& carrying = w.commandsByVariable[field.name];
                if (carrying.isEmpty() || carrying.last().id != command.id)
                    carrying.append(command);
            }
            if (command.access.compare(QLatin1String("read"), Qt::CaseInsensitive) == 0) {
                for (const HartCommandField& field : command.responseFields)
                    w.values[command.commandNumber][field.name] = QStringLiteral("%1").arg(field.variableId % 6);
            }
        }
        return w;
    }();
    return built;
}

// One turn of an event loop, as after the click that showed the menu: the events the new
// widgets posted (in a visible window the layout and the painting), and the deletion of the
// widgets the form let go.
void runEventLoopOnce()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

void configure(DdMenuFormWidget* form, const MenuWorkload& w)
{
    form->setCatalog(&w.catalog);
    form->setVariableCommandLookup([&w](const QString& name) { return w.commandsByVariable.value(name); });
    form->setSendHandler([](const HartCommandDefinition&, const QByteArray&) { return true; });
    form->setBatchSendHandler([](const QList<DdMenuCommandRequest>&, bool) {});
}

// showMenu inside a hidden dialog.
void BM_ShowMenuOf200Variables(benchmark::State& state)
{
    const MenuWorkload& w = workload();
    QWidget dialog;  // never shown: no layout, no painting
    auto* form = new DdMenuFormWidget(&dialog);
    configure(form, w);
    form->showMenu(w.menu, w.values, true);
    runEventLoopOnce();
    for (auto _ : state) {
        form->showMenu(w.menu, w.values, true);
        runEventLoopOnce();
    }
    state.counters["cards"] = double(kVariables);
}
BENCHMARK(BM_ShowMenuOf200Variables)->Unit(benchmark::kMillisecond);

// The same inside a visible scrolling window of the detail dialog's size.
void BM_ShowMenuOf200VariablesOnScreen(benchmark::State& state)
{
    const MenuWorkload& w = workload();
    QScrollArea window;
    window.resize(860, 760);
    window.setWidgetResizable(true);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new DdMenuFormWidget;
    window.setWidget(form);
    configure(form, w);
    window.show();
    form->showMenu(w.menu, w.values, true);
    runEventLoopOnce();
    for (auto _ : state) {
        form->showMenu(w.menu, w.values, true);
        runEventLoopOnce();
    }
}
BENCHMARK(BM_ShowMenuOf200VariablesOnScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
