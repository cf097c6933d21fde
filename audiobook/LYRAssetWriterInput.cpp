#include "audiobook/LYRAssetWriterInput.h"

void LYRAssetWriterInput::markAsFinished()
{
    m_finished = true;
    if (m_input)
        m_input->markAsFinished();
}
