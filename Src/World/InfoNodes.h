// Info nodes: the named way points of a level, chained into paths by their next index.
#pragma once
#include "Core/Vector.h"

#include <cstdint>

class cFile;

class cInfoNode {
public:
    // The smallest node in a file: name length, next index, position, angles, reserved, speed.
    enum { MIN_FILE_SIZE = 40 };

    cInfoNode() = default;
    virtual ~cInfoNode();
    cInfoNode(const cInfoNode&) = delete;
    cInfoNode& operator=(const cInfoNode&) = delete;
    // 1 when the whole node was read.
    virtual int Load(cFile* file);

    int32_t next = -1;
    tVector3 position = {0, 0, 0};
    tVector3 orientation = {0, 0, 0};  // pitch, yaw, roll in degrees
    int32_t reserved = 0;
    float speed = 0.0f;
    char* name = nullptr;
};
