/*
 * Registers the kv_toolkit resource file so that its :/gui images can be found.
 */
#include <kv/init_resources.h>

#include <QtGlobal>

void kv_toolkit_init_resources()
{
    Q_INIT_RESOURCE(kv_toolkit);
}
