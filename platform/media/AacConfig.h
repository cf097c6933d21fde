#pragma once
// MPEG-4 audio configuration: parsing the AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1) far enough to
// tell AAC-LC from HE-AAC, and building an ES_Descriptor (ISO/IEC 14496-1 7.2.6.5) around one.
#include "platform/media/AudioFormat.h"

#include <QByteArray>
#include <QString>

namespace platform {

struct AacConfigInfo {
    bool valid = false;
    int objectType = 0;       // the signalled audio object type (2 LC, 5 SBR, 29 PS, ...)
    int coreObjectType = 0;   // the underlying object type when SBR/PS is signalled, else objectType
    int sampleRate = 0;       // core sampling rate (Hz)
    int extensionSampleRate = 0; // output rate with SBR, else 0
    int channelConfiguration = 0;
    bool sbr = false;
    bool ps = false;
    // GASpecificConfig (ISO/IEC 14496-3 4.4.1), read for the AAC types without explicit SBR signalling
    // and with a channel configuration: frames of 960 rather than 1024, the core coder's delay (-1
    // without one), the extension flag; `gaRead` when they were.
    bool gaRead = false;
    bool frameLength960 = false;
    int coreCoderDelay = -1;
    bool extensionFlag = false;
};

namespace AacConfig {
// Parses an AudioSpecificConfig; valid is false when it is too short or malformed.
AacConfigInfo parse(const QByteArray& audioSpecificConfig);
// The stream a configuration describes, as a text that two configurations share exactly when a decoder
// set up by either plays the other's packets alike: one that says that there is no SBR and one that does
// not mention it describe the same stream. Configurations this reader does not take apart stand for
// themselves, byte for byte.
QString streamKey(const QByteArray& audioSpecificConfig);
// The format code of the configuration: 'aacp' with PS, 'aach' with SBR, 'aacl'/'aace' for the low-delay
// types, 'aac ' for the other AAC types; 0 when invalid.
FourCharCode formatCode(const AacConfigInfo& info);
// A two-byte AudioSpecificConfig for a plain object type, sampling rate and channel configuration; empty
// when the rate is not one of the MPEG-4 rates.
QByteArray makeAudioSpecificConfig(int objectType, int sampleRate, int channelConfiguration);
// An ES_Descriptor (tag 3 and on, as in the body of 'esds') holding the config and bit rates.
QByteArray makeElementaryStreamDescriptor(const QByteArray& audioSpecificConfig, quint32 averageBitRate,
                                          quint32 maxBitRate, quint32 bufferSize = 0);
// The config and bit rates inside an ES_Descriptor; false when it is malformed.
bool parseElementaryStreamDescriptor(const QByteArray& descriptor, QByteArray* audioSpecificConfig,
                                     quint32* averageBitRate, quint32* maxBitRate);
} // namespace AacConfig

} // namespace platform
