/*
 * Finds rows of RecordFormats::kAll by the value of either setting, using a pointer to the field
 * that is compared.
 */
#include "RecordFormats.h"

#include <algorithm>

namespace RecordFormats {

namespace {

template <typename Key> const TRecordFormat* find(int value, Key key)
{
    // Negative values match nothing, so no record setting selects the WAV row's -1.
    if (value < 0)
        return nullptr;
    const auto row =
        std::find_if(kAll.begin(), kAll.end(), [&](const TRecordFormat& format) { return format.*key == value; });
    return row == kAll.end() ? nullptr : &*row;
}

template <typename Key> QStringList captions(Key key)
{
    QStringList list;
    // Counts up from 0 and stops at the first value with no row; with this table the record
    // captions are the four from MP3 to Ogg Vorbis, and the test captions are all five.
    for (int value = 0; const TRecordFormat* format = find(value, key); ++value)
        list << QString::fromUtf8(format->Caption);
    return list;
}

} // namespace

const TRecordFormat* ForRecordSetting(int value)
{
    return find(value, &TRecordFormat::RecordSetting);
}

const TRecordFormat* ForTestSetting(int value)
{
    return find(value, &TRecordFormat::TestSetting);
}

int RecordSettingCount()
{
    return int(
        std::count_if(kAll.begin(), kAll.end(), [](const TRecordFormat& format) { return format.RecordSetting >= 0; }));
}

QStringList RecordCaptions()
{
    return captions(&TRecordFormat::RecordSetting);
}

QStringList TestCaptions()
{
    return captions(&TRecordFormat::TestSetting);
}

} // namespace RecordFormats
