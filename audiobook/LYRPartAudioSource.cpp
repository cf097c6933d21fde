/*
 * Checks a source's change of stage before storing it, so a refused move, say from Waiting to
 * Ended, is logged and changes nothing.
 */
#include "audiobook/LYRPartAudioSource.h"

#include "foundation/QKLog.h"

bool LYRPartAudioSource::moveTo(Stage to)
{
    if (!allowsMove(m_stage, to)) {
        Q_ASSERT_X(false, "LYRPartAudioSource::moveTo", "a move of stage that the order of stages does not allow");
        QKLog(QStringLiteral("A part's audio source of file %ld was kept from moving from stage %ld to stage %ld."),
              qint64(file), qint64(m_stage), qint64(to));
        return false;
    }
    m_stage = to;
    return true;
}
