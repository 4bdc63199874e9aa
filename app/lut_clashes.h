#pragma once

// The checks that refuse a run before it starts, because the run would write
// one LUT file over another of its own, without a word.

#include <QString>
#include <QStringList>

#include <vector>

// An output location as the check sees it: its folder as its field shows it,
// and the cube size it writes (17 or 32; 0 for none).
struct output_cube
{
    QString folder;
    int points = 0;
};

// The text that refuses the run when two outputs on one folder write .cube
// files of different sizes (outputs numbered from 1, in the given order);
// empty when there are none.
QString cube_size_clash(std::vector<output_cube> const& outputs);

// The text that refuses the run when two of the chosen patterns would write
// LUT files of one name; empty when they would not.
QString lut_name_clash(QStringList const& chosen);
