/*
 * Registers the three resource collections named below with Qt's resource system.
 */
#include <app/init_resources.h>

#include <QtGlobal>

void huemill_init_resources()
{
    Q_INIT_RESOURCE(huemill);
    Q_INIT_RESOURCE(template);
    Q_INIT_RESOURCE(help);
}
