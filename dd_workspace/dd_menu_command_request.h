#pragma once

// One request of a DD menu batch: the command to send and its request payload. The menu form
// builds the list (one request per distinct command, in the order they go out); the workspace
// page runs it.

#include "hart_command.h"

#include <QByteArray>

struct DdMenuCommandRequest
{
    HartCommandDefinition command;
    QByteArray payload;
};
