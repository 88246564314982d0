#pragma once
// A deterministic capture of a busy meter line: noise, binary frames (some corrupted), and text
// readings with either unit marker.
#include <QByteArray>

QByteArray makeMeterStream(int size, unsigned seed = 1);
