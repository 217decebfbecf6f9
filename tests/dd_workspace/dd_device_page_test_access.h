#pragma once

// Test-only access to the inside of a DdDevicePage: its value caches, its catalog, its verdicts
// on METHOD bodies and the run state of its menu batches and METHOD runs, and the frame handlers, so that a test can check the
// bookkeeping the page keeps and hand it frames of its own.

#include "dd_device_page.h"

struct DdDevicePageTestAccess
{
    static QHash<int, QHash<QString, QString>>& responseTextCache(DdDevicePage& page)
    {
        return page.responseTextCache;
    }
    static QHash<quint32, double>& variableValueCache(DdDevicePage& page) { return page.variableValueCache; }
    static DdCatalog& catalog(DdDevicePage& page) { return page.catalog; }
    static DdMethodValidations& methodValidations(DdDevicePage& page) { return page.methodValidations; }
    static quint64 leaseId(const DdDevicePage& page) { return page.leaseId; }
    static bool batchRunning(const DdDevicePage& page) { return page.batchRunning; }
    static quint64 batchTransactionId(const DdDevicePage& page) { return page.batchTransactionId; }
    static quint64 methodTransactionId(const DdDevicePage& page) { return page.methodTransactionId; }
    static quint64 methodRunGeneration(const DdDevicePage& page) { return page.methodRunGeneration; }
    static QSet<int> authorizedMethodCommands(const DdDevicePage& page) { return page.authorizedMethodCommands; }

    static HartExecutionSafetyPlan planFor(const DdDevicePage& page, const HartCommandDefinition& command)
    {
        return page.planFor(command);
    }
    // How often the page looked up an answer it keeps per command (paired read, safety plan), and
    // how often it had to work one out (one per distinct field list or plan).
    static qint64 commandAnswerLookups(const DdDevicePage& page) { return page.commandAnswerLookups; }
    static qint64 commandAnswerSearches(const DdDevicePage& page) { return page.commandAnswerSearches; }

    static void handleCompletedFrame(DdDevicePage& page, const HartFrame& frame) { page.handleCompletedFrame(frame); }
    static void fillRequestFormFromLastRead(DdDevicePage& page) { page.fillRequestFormFromLastRead(); }
    static void handleOperationFrame(DdDevicePage& page, int commandNumber, const HartFrame& frame, bool readBack,
                                     bool finalFrame)
    {
        page.handleOperationFrame(commandNumber, frame, readBack, finalFrame);
    }
    static void handleTransactionCompleted(DdDevicePage& page, quint64 transactionId, const HartFrame& frame)
    {
        page.handleTransactionCompleted(transactionId, frame);
    }
    // The send handler of the page's METHOD interpreter.
    static bool sendMethodCommand(DdDevicePage& page, const HartCommandDefinition& command, const QByteArray& payload,
                                  QString* error)
    {
        return page.sendMethodCommand(command, payload, error);
    }
    static quint64 submit(DdDevicePage& page, const HartCommandDefinition& command, const QByteArray& payload,
                          QString* error, int timeoutMs = -1)
    {
        return page.submitCommandDefinition(command, payload, error, timeoutMs);
    }
};
