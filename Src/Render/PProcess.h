// A post-process: drawn once per frame by its owner; the renderer tells it to drop and rebuild
// its device resources around a device reset.
#pragma once

class cPProcess {
public:
    virtual ~cPProcess() {}
    virtual void Process() {}
    virtual void DestroyPlatformData() {}
    virtual void Restore() {}
};
