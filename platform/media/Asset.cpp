/*
 * Opens a media file through libavformat and turns what the demuxer reports into tracks, metadata,
 * chapters and a duration held in Asset::Private. Asset::open() drives it: the input is opened,
 * MPEG-4 timing is checked for damage, AssetInspector fills the private state, and files without a
 * usable audio or video track are refused. Inspection runs in a fixed order, because track boxes,
 * the overall duration, data rates and synthesised descriptors each build on the tracks gathered
 * before. When precise timing is asked for and the container's length is only an estimate, the
 * packets are measured and the durations replaced. The remaining methods are queries over the
 * stored result.
 */
#include "platform/media/Asset.h"

#include "platform/media/AacConfig.h"
#include "platform/media/AssetPrivate.h"
#include "platform/media/AudioTiming.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/IsoTimingCheck.h"
#include "platform/media/IsoTrackBoxes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFileInfo>

namespace platform {

using namespace media_detail;

namespace {

// Maps a codec to the program's format code, or 0 when there is none. For AAC the parsed config
// decides, and the demuxer's profile is used only when no valid config is at hand.
FourCharCode audioFormatCode(const AVCodecParameters* par, const AacConfigInfo& aac)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_AAC:
        if (aac.valid)
            return AacConfig::formatCode(aac);
        if (par->profile == FF_PROFILE_AAC_HE_V2)
            return AudioFormat::MPEG4AAC_HE_V2;
        if (par->profile == FF_PROFILE_AAC_HE)
            return AudioFormat::MPEG4AAC_HE;
        return AudioFormat::MPEG4AAC;
    case AV_CODEC_ID_MP3: return AudioFormat::MPEGLayer3;
    case AV_CODEC_ID_MP2: return AudioFormat::MPEGLayer2;
    case AV_CODEC_ID_MP1: return AudioFormat::MPEGLayer1;
    case AV_CODEC_ID_ALAC: return AudioFormat::AppleLossless;
    case AV_CODEC_ID_FLAC: return AudioFormat::FLAC;
    case AV_CODEC_ID_OPUS: return AudioFormat::Opus;
    case AV_CODEC_ID_VORBIS: return AudioFormat::Vorbis;
    case AV_CODEC_ID_AC3: return AudioFormat::AC3;
    case AV_CODEC_ID_EAC3: return AudioFormat::EnhancedAC3;
    case AV_CODEC_ID_PCM_MULAW: return AudioFormat::ULaw;
    case AV_CODEC_ID_PCM_ALAW: return AudioFormat::ALaw;
    case AV_CODEC_ID_ADPCM_IMA_QT: return AudioFormat::IMA4;
    case AV_CODEC_ID_ADPCM_IMA_WAV: return AudioFormat::DVIIntelIMA;
    case AV_CODEC_ID_GSM_MS: return AudioFormat::MicrosoftGSM;
    case AV_CODEC_ID_AMR_NB: return AudioFormat::AMR;
    case AV_CODEC_ID_AMR_WB: return AudioFormat::AMRWideBand;
    case AV_CODEC_ID_ILBC: return AudioFormat::ILBC;
    case AV_CODEC_ID_QDMC: return AudioFormat::QDesign;
    case AV_CODEC_ID_QDM2: return AudioFormat::QDesign2;
    case AV_CODEC_ID_QCELP: return AudioFormat::QUALCOMM;
    case AV_CODEC_ID_MACE3: return AudioFormat::MACE3;
    case AV_CODEC_ID_MACE6: return AudioFormat::MACE6;
    case AV_CODEC_ID_WMAV1: return AudioFormat::WindowsMediaAudio1;
    case AV_CODEC_ID_WMAV2: return AudioFormat::WindowsMediaAudio2;
    case AV_CODEC_ID_WMAPRO: return AudioFormat::WindowsMediaAudioPro;
    default: break;
    }
    // Catches the many linear PCM variants by the common prefix of their descriptor names. The
    // mu-law and A-law names share that prefix, so their cases must stay in the switch above.
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    if (desc && QByteArray(desc->name).startsWith("pcm_"))
        return AudioFormat::LinearPCM;
    return 0;
}

// libavformat keeps MPEG-4 sample entry types as little-endian tags; the program compares big-endian codes.
FourCharCode tagAsCode(quint32 tag)
{
    if (tag == 0)
        return 0;
    // Reverses the four bytes: 'avc1' is stored as 0x31637661 and becomes 0x61766331, whose first
    // character is the highest byte.
    return ((tag & 0xFF) << 24) | (((tag >> 8) & 0xFF) << 16) | (((tag >> 16) & 0xFF) << 8) | ((tag >> 24) & 0xFF);
}

// The counterpart of audioFormatCode() for all other streams. A codec without a case keeps the
// container's own tag as its code, which is 0 when the container gives none.
FourCharCode otherFormatCode(const AVCodecParameters* par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_MJPEG: return VideoFormat::JPEG;
    case AV_CODEC_ID_PNG: return VideoFormat::PNG;
    case AV_CODEC_ID_H264: return VideoFormat::H264;
    case AV_CODEC_ID_HEVC: return VideoFormat::HEVC;
    case AV_CODEC_ID_MPEG4: return VideoFormat::MPEG4Video;
    case AV_CODEC_ID_MOV_TEXT: return TextFormat::TimedText3GPP;
    default: return tagAsCode(par->codec_tag);
    }
}

MediaType mediaTypeOf(const AVCodecParameters* par)
{
    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO: return MediaType::Audio;
    case AVMEDIA_TYPE_VIDEO: return MediaType::Video;
    case AVMEDIA_TYPE_SUBTITLE: return MediaType::Subtitle;
    case AVMEDIA_TYPE_DATA:
        // QuickTime text tracks (chapter titles) come out as data streams with the 'text' tag.
        return tagAsCode(par->codec_tag) == TextFormat::QuickTimeText || tagAsCode(par->codec_tag) == TextFormat::TimedText3GPP
            ? MediaType::Text : MediaType::Data;
    default: return MediaType::Unknown;
    }
}

// Picks the timescale in which the track's times are kept. A time base of 1/90000 gives 90000 and
// loses nothing; one such as 1001/30000 is no whole number of ticks per second, so audio uses its
// sample rate and the rest the default.
qint32 naturalTimescale(const AVStream* st)
{
    if (st->time_base.num == 1 && st->time_base.den > 0)
        return st->time_base.den;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate > 0)
        return st->codecpar->sample_rate;
    return MediaTime::kDefaultTimescale;
}

bool isIsoFamily(const AVFormatContext* fc)
{
    // The demuxer's name is a comma-separated list of the formats it handles, hence the test on
    // its beginning.
    return QByteArray(fc->iformat->name).startsWith("mov,mp4");
}

QString metadataKeySpace(const AVFormatContext* fc)
{
    const QByteArray name(fc->iformat->name);
    if (name.startsWith("mov,mp4")) {
        // One demuxer serves both QuickTime and MPEG-4, so the major brand tells them apart; a
        // file without a brand is taken as MPEG-4 with iTunes tags.
        const AVDictionaryEntry* brand = av_dict_get(fc->metadata, "major_brand", nullptr, 0);
        return brand && QByteArray(brand->value).startsWith("qt") ? MetadataKeySpace::QuickTimeUserData
                                                                    : MetadataKeySpace::iTunes;
    }
    if (name == "mp3" || name == "aac" || name == "aiff")
        return MetadataKeySpace::ID3;
    if (name == "ogg" || name == "flac")
        return MetadataKeySpace::VorbisComment;
    if (name == "wav")
        return MetadataKeySpace::RIFFInfo;
    if (name == "asf")
        return MetadataKeySpace::ASF;
    if (name == "ape")
        return MetadataKeySpace::APE;
    return MetadataKeySpace::Other;
}

QString commonKeyFor(const QString& key)
{
    static const QMap<QString, QString> table = {
        {QStringLiteral("title"), MetadataCommonKey::Title},
        {QStringLiteral("artist"), MetadataCommonKey::Artist},
        {QStringLiteral("album"), MetadataCommonKey::AlbumName},
        {QStringLiteral("composer"), MetadataCommonKey::Creator},
        {QStringLiteral("genre"), MetadataCommonKey::Type},
        {QStringLiteral("description"), MetadataCommonKey::Description},
        {QStringLiteral("publisher"), MetadataCommonKey::Publisher},
        {QStringLiteral("date"), MetadataCommonKey::CreationDate},
        {QStringLiteral("copyright"), MetadataCommonKey::Copyrights},
        {QStringLiteral("language"), MetadataCommonKey::Language},
        {QStringLiteral("encoder"), MetadataCommonKey::Software},
    };
    // A key that is not in the table gives an empty string, and the item then carries only its
    // original key.
    return table.value(key.toLower());
}

// Keys libavformat adds about the container itself, not tags a person wrote.
bool isTechnicalKey(const QString& key)
{
    static const QStringList keys = {QStringLiteral("major_brand"), QStringLiteral("minor_version"),
                                     QStringLiteral("compatible_brands"), QStringLiteral("handler_name"),
                                     QStringLiteral("vendor_id"), QStringLiteral("creation_time"),
                                     QStringLiteral("language"), QStringLiteral("duration")};
    return keys.contains(key.toLower());
}

// Adds the tags of one dictionary. A key that is already present, in whatever case, is skipped, so
// the first dictionary wins: inspect() passes the container's tags before those of the audio
// streams.
void appendMetadata(QList<MetadataItem>& items, const AVDictionary* dict, const QString& keySpace)
{
    const AVDictionaryEntry* e = nullptr;
    // An empty key with the ignore-suffix flag matches every entry, and passing the previous entry
    // continues after it.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = QString::fromUtf8(e->key);
        if (isTechnicalKey(key))
            continue;
        bool present = false;
        for (const MetadataItem& m : items)
            present = present || m.key.compare(key, Qt::CaseInsensitive) == 0;
        if (present)
            continue;
        items.append({keySpace, key, commonKeyFor(key), QString::fromUtf8(e->value), QStringLiteral("text")});
    }
}

QString imageDataType(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MJPEG: return QStringLiteral("jpeg");
    case AV_CODEC_ID_PNG: return QStringLiteral("png");
    case AV_CODEC_ID_BMP: return QStringLiteral("bmp");
    default: return QStringLiteral("data");
    }
}

bool isProtected(const AVStream* st)
{
    // Encrypted tracks are recognised by a sample entry type that replaces the codec's own.
    const FourCharCode tag = tagAsCode(st->codecpar->codec_tag);
    if (tag == fourCharCode("drms") || tag == fourCharCode("drmi") || tag == fourCharCode("enca")
        || tag == fourCharCode("encv") || tag == fourCharCode("aavd"))
        return true;
    size_t size = 0;
    // Other containers may state the encryption in side data; its mere presence is enough, the
    // content is not read.
    return av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &size) != nullptr;
}

} // namespace

// Fills Asset::Private from an open demuxer context. inspect() is the entry: it calls
// inspectTrack() per stream and applyIsoBoxes() once all tracks are known.
struct AssetInspector {
    static void inspectTrack(AssetTrack& t, const AVFormatContext* fc, const AVStream* st, const QString& path,
                             bool measureEstimated, QString* impossibleLength)
    {
        const AVCodecParameters* par = st->codecpar;
        t.streamIndex = st->index;
        t.trackID = trackIDOfStream(fc, st->index);
        t.mediaType = mediaTypeOf(par);
        t.codecName = QString::fromUtf8(avcodec_get_name(par->codec_id));
        t.naturalTimeScale = naturalTimescale(st);
        t.isEnabled = true; // QuickTime/MPEG-4 files say otherwise in 'tkhd' (applyIsoBoxes)
        const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
        if (lang && QByteArray(lang->value) != "und")
            t.languageCode = QString::fromUtf8(lang->value);

        // A stream without a stated start is taken to begin at zero.
        const qint64 start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        qint64 duration = st->duration;
        const int num = st->time_base.num, den = st->time_base.den;
        // Without a length of its own the stream borrows the container's, converted from
        // microseconds to stream ticks: 2500000 becomes 2500 in a time base of 1/1000. If the
        // container has none either, the length is 0.
        if (duration == AV_NOPTS_VALUE || duration <= 0) {
            duration = fc->duration != AV_NOPTS_VALUE && fc->duration > 0
                ? rescale(fc->duration, 1, AV_TIME_BASE, num, den) : 0;
        }
        // Times go from the stream's time base to the natural timescale. When the time base is
        // already one over that scale the numbers stay as they are.
        t.timeRange = MediaTimeRange(MediaTime(rescale(start, num, den, 1, t.naturalTimeScale), t.naturalTimeScale),
                                     MediaTime(rescale(duration, num, den, 1, t.naturalTimeScale), t.naturalTimeScale));

        if (t.mediaType == MediaType::Audio) {
            t.sampleRate = par->sample_rate;
            t.channels = par->ch_layout.nb_channels;
            t.framesPerPacket = par->frame_size;
            t.encoderDelay = par->initial_padding;
            // Audio is timed from its first played sample over the played samples: the encoder's delay and
            // padding are not part of it.
            const AudioTiming timing = audioTimingOf(fc, st, path, measureEstimated);
            // A negative frame count means that the timing could not be determined; the range and
            // delay taken from the demuxer then stand, and the track is not marked exact.
            if (timing.frames >= 0 && par->sample_rate > 0) {
                t.timeRange = MediaTimeRange(MediaTime(0, par->sample_rate), MediaTime(timing.frames, par->sample_rate));
                t.encoderDelay = int(timing.priming);
                t.encoderPadding = int(timing.padding);
                t.isTimingExact = true;
                if (timing.statedFrames >= 0)
                    t.statedDuration = MediaTime(timing.statedFrames, par->sample_rate);
            }
            // Only the first reason found is kept; open() refuses the file when one is set.
            if (impossibleLength->isEmpty())
                *impossibleLength = timing.impossibleLength;
            t.averageBitRate = par->bit_rate;
            AacConfigInfo aac;
            if (par->codec_id == AV_CODEC_ID_AAC) {
                // Raw AAC streams may come without a decoder config, so one is built from the
                // stream parameters. The profile is the object type minus one: LC is profile 1 and
                // object type 2, which is also assumed when the profile is unknown.
                if (par->extradata_size > 0)
                    t.audioSpecificConfig = QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size);
                else
                    t.audioSpecificConfig = AacConfig::makeAudioSpecificConfig(par->profile >= 0 ? par->profile + 1 : 2,
                                                                               par->sample_rate, t.channels);
                aac = AacConfig::parse(t.audioSpecificConfig);
                t.aacObjectType = aac.objectType;
                size_t size = 0;
                if (const auto* cpb = reinterpret_cast<const AVCPBProperties*>(
                        av_stream_get_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, &size)))
                    t.maxBitRate = cpb->max_bitrate;
            }
            t.formatCode = audioFormatCode(par, aac);
            // Audible means that this FFmpeg build has a decoder for the codec, there is at least
            // one channel and the track is not encrypted. The flag decides what audibleTracks()
            // and firstAudibleTrack() return.
            t.isAudible = par->codec_id != AV_CODEC_ID_NONE && avcodec_find_decoder(par->codec_id) != nullptr
                && t.channels > 0 && !isProtected(st);
        } else {
            t.formatCode = otherFormatCode(par);
            t.width = par->width;
            t.height = par->height;
        }
        // A stream with a known codec has a description even when no format code could be found
        // for it.
        t.formatDescriptionCount = t.formatCode != 0 || par->codec_id != AV_CODEC_ID_NONE ? 1 : 0;
        if (par->bit_rate > 0)
            t.estimatedDataRate = double(par->bit_rate);
    }

    // Adds what the MPEG-4 boxes say beyond the demuxer: the enabled flag, references between
    // tracks and the stored elementary stream descriptor. Boxes and tracks are matched by track
    // ID, and a box without a matching track has no effect.
    static void applyIsoBoxes(QList<AssetTrack>& tracks, const QList<IsoTrackBoxes>& boxes)
    {
        for (const IsoTrackBoxes& b : boxes) {
            for (AssetTrack& t : tracks) {
                if (t.trackID != b.trackID)
                    continue;
                t.isEnabled = b.enabled;
                t.associatedTrackIDs = b.references;
                // The descriptor is taken only for tracks with a decoder config, which
                // inspectTrack() gives to AAC alone.
                if (t.formatCode != 0 && !b.esdsDescriptor.isEmpty() && !t.audioSpecificConfig.isEmpty()) {
                    t.elementaryStreamDescriptor = b.esdsDescriptor;
                    quint32 avg = 0, max = 0;
                    if (AacConfig::parseElementaryStreamDescriptor(b.esdsDescriptor, nullptr, &avg, &max)) {
                        // An average of zero states nothing, so the demuxer's bit rate is kept.
                        if (avg > 0)
                            t.averageBitRate = avg;
                        t.maxBitRate = max;
                    }
                }
            }
        }
        // Runs after all references are in place, because a chapter list may point to a track that
        // stands earlier or later in the list. An ID without a track marks nothing.
        for (const AssetTrack& t : tracks)
            for (int id : t.associatedTrackIDs.value(TrackAssociation::ChapterList))
                for (AssetTrack& c : tracks)
                    if (c.trackID == id)
                        c.isChapterTrack = true;
    }

    static void inspect(Asset::Private& p, const AVFormatContext* fc, bool measureEstimated)
    {
        p.containerName = QString::fromUtf8(fc->iformat->name);
        p.containerEstimated = fc->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
        const QString keySpace = metadataKeySpace(fc);
        appendMetadata(p.metadata, fc->metadata, keySpace);
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            const AVStream* st = fc->streams[i];
            // Checked before the cover pictures are set aside, so one encrypted stream of whatever
            // kind marks the asset.
            if (isProtected(st))
                p.hasProtectedContent = true;
            // Timed thumbnails also carry the attached-picture flag, but they run along the
            // timeline and stay a track.
            if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && !(st->disposition & AV_DISPOSITION_TIMED_THUMBNAILS)) {
                // A cover picture is metadata, not a track.
                if (st->attached_pic.size > 0)
                    p.metadata.append({keySpace, QStringLiteral("cover"), MetadataCommonKey::Artwork,
                                       QByteArray(reinterpret_cast<const char*>(st->attached_pic.data), st->attached_pic.size),
                                       imageDataType(st->codecpar->codec_id)});
                continue;
            }
            AssetTrack t;
            inspectTrack(t, fc, st, p.path, measureEstimated, &p.impossibleLength);
            // applyMeasuredDurations() looks these streams up later and leaves their ranges alone.
            if (t.isTimingExact)
                p.exactAudioStreams.append(t.streamIndex);
            // Ogg and similar formats keep their tags with the stream.
            if (t.mediaType == MediaType::Audio)
                appendMetadata(p.metadata, st->metadata, keySpace);
            p.tracks.append(t);
        }
        // Needs the complete track list, and must come before the loop that builds missing
        // descriptors, so that a descriptor stored in the file is preferred.
        if (isIsoFamily(fc))
            applyIsoBoxes(p.tracks, readIsoTrackBoxes(p.path));

        for (unsigned i = 0; i < fc->nb_chapters; ++i) {
            const AVChapter* c = fc->chapters[i];
            // Chapters keep their own time base when it is one over a whole number, and otherwise
            // go to milliseconds.
            const qint32 scale = c->time_base.num == 1 && c->time_base.den > 0 ? c->time_base.den : 1000;
            const qint64 start = rescale(c->start, c->time_base.num, c->time_base.den, 1, scale);
            const qint64 end = rescale(c->end, c->time_base.num, c->time_base.den, 1, scale);
            const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
            // A chapter from 5000 to 12000 in a scale of 1000 starts at 5 s and lasts 7 s. An end
            // before the start gives a length of zero rather than a negative one, and a missing
            // title an empty one.
            p.chapters.append({MediaTimeRange(MediaTime(start, scale), MediaTime(qMax<qint64>(0, end - start), scale)),
                               title ? QString::fromUtf8(title->value) : QString()});
        }

        // The asset lasts as long as its longest track, in that track's timescale.
        MediaTime longest = MediaTime::zero();
        // Tracks of other types, such as text and data, do not lengthen the asset.
        for (const AssetTrack& t : p.tracks) {
            if (t.mediaType == MediaType::Audio || t.mediaType == MediaType::Video) {
                const MediaTime end = t.timeRange.end();
                if (end.isNumeric() && end > longest)
                    longest = end;
            }
        }
        // Reached when no audio or video track has a length: the container's own duration is used,
        // in microseconds.
        if (longest == MediaTime::zero() && fc->duration != AV_NOPTS_VALUE && fc->duration > 0)
            longest = MediaTime(rescale(fc->duration, 1, AV_TIME_BASE, 1, 1000000), 1000000);
        // Even an empty duration needs a timescale, so that of the first audible track is used, or
        // the default one.
        if (longest == MediaTime::zero()) {
            const auto audible = std::find_if(p.tracks.cbegin(), p.tracks.cend(), [](const AssetTrack& t) { return t.isAudible; });
            longest = MediaTime(0, audible != p.tracks.cend() ? audible->naturalTimeScale : MediaTime::kDefaultTimescale);
        }
        p.duration = longest;
        // Measured audio makes the length exact unless other tracks still rest on the container's estimate.
        p.durationEstimated = p.containerEstimated
            && std::any_of(p.tracks.cbegin(), p.tracks.cend(), [](const AssetTrack& t) {
                   return (t.mediaType == MediaType::Audio || t.mediaType == MediaType::Video) && !t.isTimingExact;
               });
        for (AssetTrack& t : p.tracks) {
            const double seconds = t.timeRange.duration.seconds();
            // The container's bit rate covers all its streams, so it can stand for a track only
            // when that track is alone.
            if (t.estimatedDataRate <= 0 && fc->bit_rate > 0 && p.tracks.size() == 1)
                t.estimatedDataRate = double(fc->bit_rate);
            // Bytes to bits over time: 1000000 bytes in 50 s are 160000 bit/s. The test on the
            // seconds avoids a division by zero.
            if (t.estimatedDataRate <= 0 && t.totalSampleDataLength > 0 && seconds > 0)
                t.estimatedDataRate = double(t.totalSampleDataLength) * 8.0 / seconds;
        }
        // Gives AAC tracks without a stored descriptor a built one. It follows the loop above
        // because the estimated data rate computed there is the fallback for the average.
        for (AssetTrack& t : p.tracks) {
            if (t.audioSpecificConfig.isEmpty() || !t.elementaryStreamDescriptor.isEmpty())
                continue;
            const quint32 avg = quint32(qMax<qint64>(0, t.averageBitRate > 0 ? t.averageBitRate : qint64(t.estimatedDataRate)));
            // The maximum is never stated below the average: with an average of 128000 and no
            // known maximum, both are 128000.
            t.elementaryStreamDescriptor = AacConfig::makeElementaryStreamDescriptor(
                t.audioSpecificConfig, avg, quint32(qMax<qint64>(avg, t.maxBitRate)));
        }
    }
};

Asset::Asset() : d(std::make_unique<Private>()) {}
Asset::~Asset() = default;

std::shared_ptr<Asset> Asset::open(const QString& path, Error* error)
{
    return open(path, AssetOptions(), error);
}

// Returns a fully inspected asset, or null with the error set. The asset is local until the end,
// so a failure at a later step discards all that was gathered.
std::shared_ptr<Asset> Asset::open(const QString& path, const AssetOptions& options, Error* error)
{
    resetError(error);
    InputFormatContextPtr fc = openInput(path, error);
    if (!fc)
        return {};
    // Timing that the demuxer takes as it stands but that cannot be right would read as a little audio
    // or none: such a movie is refused as damaged.
    if (QString(QString::fromUtf8(fc->iformat->name)).split(QLatin1Char(',')).contains(QLatin1String("mov"))) {
        // An empty string means that no damage was found; otherwise the text becomes the reason in
        // the error.
        if (const QString damage = isoTimingDamage(path); !damage.isEmpty()) {
            setError(error, readError(path, damage));
            return {};
        }
    }
    std::shared_ptr<Asset> asset(new Asset());
    // Must be set before the inspection, which opens the file again by this path to read timing
    // and track boxes.
    asset->d->path = path;
    AssetInspector::inspect(*asset->d, fc.get(), options.preferPreciseDurationAndTiming);
    // A header whose length the file cannot hold, and no packet that plays instead.
    if (!asset->d->impossibleLength.isEmpty()) {
        setError(error, readError(path, asset->d->impossibleLength));
        return {};
    }
    // A demuxer can take almost anything for a raw stream when the file's name suggests it (a letter
    // named .mp3): without one track of a usable format the file is not media.
    const bool usable = std::any_of(asset->d->tracks.cbegin(), asset->d->tracks.cend(), [](const AssetTrack& t) {
        return (t.mediaType == MediaType::Audio && t.sampleRate > 0 && t.channels > 0)
            || (t.mediaType == MediaType::Video && t.width > 0 && t.height > 0);
    });
    if (!usable) {
        setError(error, readError(path, QStringLiteral("The file is not in a media format that can be read, or its header is damaged."),
                                  NSFileReadCorruptFileError, kMediaStatusUnsupported));
        return {};
    }
    // Measuring is extra work, so it is done only on request and only when the container's length
    // was derived from the bit rate.
    if (options.preferPreciseDurationAndTiming && asset->d->containerEstimated) {
        if (!asset->loadPacketStatistics(error))
            return {};
        asset->d->applyMeasuredDurations();
    }
    return asset;
}

// Replaces estimated track lengths with measured ones and derives the asset's duration again. It
// relies on the packet statistics, so it comes after loadPacketStatistics().
void Asset::Private::applyMeasuredDurations()
{
    MediaTime longest = MediaTime::zero();
    for (AssetTrack& t : tracks) {
        // Measured ticks are in the track's natural timescale; -1 stands for a stream without a
        // measurement, which keeps its length.
        const qint64 ticks = measuredDurationTicks.value(t.streamIndex, -1);
        // Exact audio is left alone, since its range already excludes the encoder's delay and
        // padding and is counted in sample rate units. Only the length changes, the start stays.
        if (ticks > 0 && t.naturalTimeScale > 0 && !exactAudioStreams.contains(t.streamIndex))
            t.timeRange.duration = MediaTime(ticks, t.naturalTimeScale);
        if ((t.mediaType == MediaType::Audio || t.mediaType == MediaType::Video) && t.timeRange.end() > longest)
            longest = t.timeRange.end();
    }
    // If no audio or video track has a length, the duration found by the inspection remains.
    if (longest > MediaTime::zero())
        duration = longest;
    durationEstimated = false;
}

QString Asset::path() const { return d->path; }
QString Asset::containerName() const { return d->containerName; }
MediaTime Asset::duration() const { return d->duration; }
bool Asset::isDurationEstimated() const { return d->durationEstimated; }
bool Asset::hasProtectedContent() const { return d->hasProtectedContent; }
// The lists are returned by reference and belong to the asset, so a caller must keep the asset
// alive while using them; the filtering queries below return copies.
const QList<AssetTrack>& Asset::tracks() const { return d->tracks; }
const QList<MetadataItem>& Asset::metadata() const { return d->metadata; }
const QList<ChapterMarker>& Asset::chapters() const { return d->chapters; }

QList<AssetTrack> Asset::tracksWithMediaType(MediaType type) const
{
    QList<AssetTrack> out;
    for (const AssetTrack& t : d->tracks)
        if (t.mediaType == type)
            out.append(t);
    return out;
}

QList<AssetTrack> Asset::audibleTracks() const
{
    QList<AssetTrack> out;
    for (const AssetTrack& t : d->tracks)
        if (t.isAudible)
            out.append(t);
    return out;
}

// Answers with a copy of the first track that has this ID, or nothing when there is none.
std::optional<AssetTrack> Asset::trackWithTrackID(int trackID) const
{
    for (const AssetTrack& t : d->tracks)
        if (t.trackID == trackID)
            return t;
    return std::nullopt;
}

std::optional<AssetTrack> Asset::firstAudibleTrack() const
{
    for (const AssetTrack& t : d->tracks)
        if (t.isAudible)
            return t;
    return std::nullopt;
}

// Lists each association type once, in the order in which the tracks first mention it.
QStringList Asset::availableTrackAssociationTypes() const
{
    QStringList types;
    for (const AssetTrack& t : d->tracks)
        for (auto it = t.associatedTrackIDs.cbegin(); it != t.associatedTrackIDs.cend(); ++it)
            if (!types.contains(it.key()))
                types.append(it.key());
    return types;
}

QList<MetadataItem> Asset::metadataWithCommonKey(const QString& commonKey, const QString& keySpace) const
{
    QList<MetadataItem> out;
    // An empty key space matches items from all of them. Results keep the stored order, so
    // container tags come before those found on a stream.
    for (const MetadataItem& m : d->metadata)
        if (m.commonKey == commonKey && (keySpace.isEmpty() || m.keySpace == keySpace))
            out.append(m);
    return out;
}

} // namespace platform
