#pragma once
// What a build makes. The numbers are the ones projects and user defaults store; a number of no kind
// named here is kept as it was read.
#include <QtGlobal>

enum class LYRAudioFormat : qint32 { MusicFile = 0, Audiobook = 10, Podcast = 11, Movie = 20 };
