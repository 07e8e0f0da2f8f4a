#include "ObjPlayer.h"

#include <new>

IMPLEMENT_REPLICATOR(cObjPlayer, cObjShip)
EXPORT_PARENT_ONLY(cObjPlayer, cObjShip)

IMPLEMENT_REPLICATOR(cPlayerTurret, cObjPlayer)
EXPORT_PARENT_ONLY(cPlayerTurret, cObjPlayer)

void RegisterGameClasses()
{
    cObjPlayer::Register();
    cPlayerTurret::Register();
}
