#pragma once

#include "app/LanguageManager.h"

#include <QString>
#include <QStringList>

// Compares a translated table with the English one and lists every problem found:
// a number English has but the table lacks, placeholders ("%s", "%d", "%.1f"...) not
// the same or not in the same order, link targets that differ, markup that is not
// well formed (unbalanced or misnamed tags, unquoted attributes, bad entities).
QStringList CompareWithEnglish(const tLanguageTable& english, const tLanguageTable& table);

// The problems of one text's markup, empty when it is well formed.
QString MarkupProblem(const QString& text);
QStringList Placeholders(const QString& text);
QStringList LinkTargets(const QString& text);
