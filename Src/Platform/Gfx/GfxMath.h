// Camera matrices in the device's convention: left-handed, row vectors, clip z from 0 to w.
#pragma once

void GfxMatrixPerspectiveFovLH(float out[16], float fovY, float aspect, float zNear, float zFar);
void GfxMatrixOrthoLH(float out[16], float width, float height, float zNear, float zFar);
// eye, at and up are 3 floats each.
void GfxMatrixLookAtLH(float out[16], const float eye[3], const float at[3], const float up[3]);
void GfxMatrixIdentity(float out[16]);
