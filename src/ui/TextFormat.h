#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

// The language tables write their placeholders as "%s" and "%d" (filled in
// order) and a plain percent sign as "%%".

// Fills the placeholders with the arguments as they are.
QString FormatText(const QString& format, const QStringList& arguments);
// Fills the placeholders of the program's own markup with texts that came from
// outside (file names, contact handles, server texts): each is escaped first,
// so it shows as the text it is and cannot add links or tags.
QString FormatMarkup(const QString& markup, const QStringList& outsideTexts);
// Markup showing a plain text as it stands, its line breaks kept.
QString PlainTextMarkup(const QString& text);
// The language texts of the numbers, a line each.
QString LanguageLines(std::initializer_list<quint16> numbers);
