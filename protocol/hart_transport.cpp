/*
 * Supplies the constructor and the out-of-line destructor of the abstract link.
 */
#include "hart_transport.h"

HartTransport::HartTransport(QObject* parent)
    : QObject(parent)
{
}

HartTransport::~HartTransport() = default;
