/*
 * Maps a country index to a row with a number, an analog video standard and a country name. The
 * table is constant and private to this file; FindCountryRow is the way to it and checks the
 * index. The index is the row's position and not the number in its first column, so a row's place
 * is part of its meaning. Nothing here changes at run time, so lookups from several threads need
 * no lock.
 */
#include "settings/CountryTable.h"

namespace {

// The trailing comments give each row's index, 0 to 240. Inserting, removing or sorting rows
// shifts every later index, so one that was kept elsewhere would then name another country. The
// rows follow the first number sorted as text, not by value: 27 stands between 269 and 290, and 7
// after 692. A binary search by value would therefore fail. The array size must match the 241
// rows: a smaller kCountryCount does not compile, and a larger one adds zeroed rows with no name.
const CountryRow kCountries[kCountryCount] = {
    {1, VIDEO_STANDARD_NTSC_M, "USA"},  // 0
    {1, VIDEO_STANDARD_NTSC_M, "Anguilla"},  // 1
    {1, VIDEO_STANDARD_NTSC_M, "Antigua"},  // 2
    {1, VIDEO_STANDARD_NTSC_M, "Bahamas"},  // 3
    {1, VIDEO_STANDARD_NTSC_M, "Barbados"},  // 4
    {1, VIDEO_STANDARD_NTSC_M, "Bermuda"},  // 5
    {1, VIDEO_STANDARD_NTSC_M, "British Virgin Islands"},  // 6
    {1, VIDEO_STANDARD_NTSC_M, "Canada"},  // 7
    {1, VIDEO_STANDARD_NTSC_M, "Cayman Islands"},  // 8
    {1, VIDEO_STANDARD_NTSC_M, "Dominica"},  // 9
    {1, VIDEO_STANDARD_NTSC_M, "Dominican Republic"},  // 10
    {1, VIDEO_STANDARD_NTSC_M, "Grenada"},  // 11
    {1, VIDEO_STANDARD_NTSC_M, "Jamaica"},  // 12
    {1, VIDEO_STANDARD_NTSC_M, "Montserrat"},  // 13
    {1, VIDEO_STANDARD_NTSC_M, "Nevis"},  // 14
    {1, VIDEO_STANDARD_NTSC_M, "St. Kitts"},  // 15
    {1, VIDEO_STANDARD_NTSC_M, "St. Vincent and the Grenadines"},  // 16
    {1, VIDEO_STANDARD_NTSC_M, "Trinidad and Tobago"},  // 17
    {1, VIDEO_STANDARD_NTSC_M, "Turks and Caicos Islands"},  // 18
    {1, VIDEO_STANDARD_NTSC_M, "Barbuda"},  // 19
    {1, VIDEO_STANDARD_NTSC_M, "Puerto Rico"},  // 20
    {1, VIDEO_STANDARD_NTSC_M, "Saint Lucia"},  // 21
    {1, VIDEO_STANDARD_NTSC_M, "United States Virgin Islands"},  // 22
    {2, VIDEO_STANDARD_NTSC_M, "Canada"},  // 23
    {20, VIDEO_STANDARD_SECAM_B, "Egypt"},  // 24
    {212, VIDEO_STANDARD_SECAM_B, "Morocco"},  // 25
    {213, VIDEO_STANDARD_PAL_B, "Algeria"},  // 26
    {216, VIDEO_STANDARD_SECAM_B, "Tunisia"},  // 27
    {218, VIDEO_STANDARD_SECAM_B, "Libya"},  // 28
    {220, VIDEO_STANDARD_SECAM_K, "Gambia"},  // 29
    {221, VIDEO_STANDARD_SECAM_K, "Senegal Republic"},  // 30
    {222, VIDEO_STANDARD_SECAM_B, "Mauritania"},  // 31
    {223, VIDEO_STANDARD_SECAM_K, "Mali"},  // 32
    {224, VIDEO_STANDARD_SECAM_K, "Guinea"},  // 33
    {225, VIDEO_STANDARD_SECAM_K, "Cote D'Ivoire"},  // 34
    {226, VIDEO_STANDARD_SECAM_K, "Burkina Faso"},  // 35
    {227, VIDEO_STANDARD_SECAM_K, "Niger"},  // 36
    {228, VIDEO_STANDARD_SECAM_K, "Togo"},  // 37
    {229, VIDEO_STANDARD_SECAM_K, "Benin"},  // 38
    {230, VIDEO_STANDARD_SECAM_B, "Mauritius"},  // 39
    {231, VIDEO_STANDARD_PAL_B, "Liberia"},  // 40
    {232, VIDEO_STANDARD_PAL_B, "Sierra Leone"},  // 41
    {233, VIDEO_STANDARD_PAL_B, "Ghana"},  // 42
    {234, VIDEO_STANDARD_PAL_B, "Nigeria"},  // 43
    {235, VIDEO_STANDARD_PAL_B, "Chad"},  // 44
    {236, VIDEO_STANDARD_PAL_B, "Central African Republic"},  // 45
    {237, VIDEO_STANDARD_PAL_B, "Cameroon"},  // 46
    {238, VIDEO_STANDARD_NTSC_M, "Cape Verde Islands"},  // 47
    {239, VIDEO_STANDARD_PAL_B, "Sao Tome and Principe"},  // 48
    {240, VIDEO_STANDARD_SECAM_B, "Equatorial Guinea"},  // 49
    {241, VIDEO_STANDARD_SECAM_K, "Gabon"},  // 50
    {242, VIDEO_STANDARD_SECAM_D, "Congo"},  // 51
    {243, VIDEO_STANDARD_SECAM_K, "Congo(DRC)"},  // 52
    {244, VIDEO_STANDARD_PAL_I, "Angola"},  // 53
    {245, VIDEO_STANDARD_NTSC_M, "Guinea-Bissau"},  // 54
    {246, VIDEO_STANDARD_NTSC_M, "Diego Garcia"},  // 55
    {247, VIDEO_STANDARD_NTSC_M, "Ascension Island"},  // 56
    {248, VIDEO_STANDARD_PAL_B, "Seychelle Islands"},  // 57
    {249, VIDEO_STANDARD_PAL_B, "Sudan"},  // 58
    {250, VIDEO_STANDARD_PAL_B, "Rwanda"},  // 59
    {251, VIDEO_STANDARD_PAL_B, "Ethiopia"},  // 60
    {252, VIDEO_STANDARD_PAL_B, "Somalia"},  // 61
    {253, VIDEO_STANDARD_SECAM_K, "Djibouti"},  // 62
    {254, VIDEO_STANDARD_PAL_B, "Kenya"},  // 63
    {255, VIDEO_STANDARD_PAL_B, "Tanzania"},  // 64
    {256, VIDEO_STANDARD_PAL_B, "Uganda"},  // 65
    {257, VIDEO_STANDARD_SECAM_K, "Burundi"},  // 66
    {258, VIDEO_STANDARD_PAL_B, "Mozambique"},  // 67
    {260, VIDEO_STANDARD_PAL_B, "Zambia"},  // 68
    {261, VIDEO_STANDARD_SECAM_K, "Madagascar"},  // 69
    {262, VIDEO_STANDARD_SECAM_K, "Reunion Island"},  // 70
    {263, VIDEO_STANDARD_PAL_B, "Zimbabwe"},  // 71
    {264, VIDEO_STANDARD_PAL_I, "Namibia"},  // 72
    {265, VIDEO_STANDARD_NTSC_M, "Malawi"},  // 73
    {266, VIDEO_STANDARD_PAL_I, "Lesotho"},  // 74
    {267, VIDEO_STANDARD_SECAM_K, "Botswana"},  // 75
    {268, VIDEO_STANDARD_PAL_B, "Swaziland"},  // 76
    {269, VIDEO_STANDARD_SECAM_K, "Mayotte Island"},  // 77
    {269, VIDEO_STANDARD_NTSC_M, "Comoros"},  // 78
    {27, VIDEO_STANDARD_PAL_I, "South Africa"},  // 79
    {290, VIDEO_STANDARD_NTSC_M, "St. Helena"},  // 80
    {291, VIDEO_STANDARD_NTSC_M, "Eritrea"},  // 81
    {297, VIDEO_STANDARD_NTSC_M, "Aruba"},  // 82
    {298, VIDEO_STANDARD_PAL_B, "Faroe Islands"},  // 83
    {299, VIDEO_STANDARD_NTSC_M, "Greenland"},  // 84
    {30, VIDEO_STANDARD_SECAM_B, "Greece"},  // 85
    {31, VIDEO_STANDARD_PAL_B, "Netherlands"},  // 86
    {32, VIDEO_STANDARD_PAL_B, "Belgium"},  // 87
    {33, VIDEO_STANDARD_SECAM_L, "France"},  // 88
    {34, VIDEO_STANDARD_PAL_B, "Spain"},  // 89
    {350, VIDEO_STANDARD_PAL_B, "Gibraltar"},  // 90
    {351, VIDEO_STANDARD_PAL_B, "Portugal"},  // 91
    {352, VIDEO_STANDARD_PAL_B, "Luxembourg"},  // 92
    {353, VIDEO_STANDARD_PAL_I, "Ireland"},  // 93
    {354, VIDEO_STANDARD_PAL_B, "Iceland"},  // 94
    {355, VIDEO_STANDARD_PAL_B, "Albania"},  // 95
    {356, VIDEO_STANDARD_PAL_B, "Malta"},  // 96
    {357, VIDEO_STANDARD_PAL_B, "Cyprus"},  // 97
    {358, VIDEO_STANDARD_PAL_B, "Finland"},  // 98
    {359, VIDEO_STANDARD_SECAM_D, "Bulgaria"},  // 99
    {36, VIDEO_STANDARD_SECAM_D, "Hungary"},  // 100
    {370, VIDEO_STANDARD_PAL_B, "Lithuania"},  // 101
    {371, VIDEO_STANDARD_SECAM_D, "Latvia"},  // 102
    {372, VIDEO_STANDARD_PAL_B, "Estonia"},  // 103
    {373, VIDEO_STANDARD_SECAM_D, "Moldova"},  // 104
    {374, VIDEO_STANDARD_SECAM_D, "Armenia"},  // 105
    {375, VIDEO_STANDARD_SECAM_D, "Belarus"},  // 106
    {376, VIDEO_STANDARD_NTSC_M, "Andorra"},  // 107
    {377, VIDEO_STANDARD_SECAM_G, "Monaco"},  // 108
    {378, VIDEO_STANDARD_PAL_B, "San Marino"},  // 109
    {380, VIDEO_STANDARD_SECAM_D, "Ukraine"},  // 110
    {381, VIDEO_STANDARD_PAL_B, "Serbia and Montenegro"},  // 111
    {385, VIDEO_STANDARD_PAL_B, "Croatia"},  // 112
    {386, VIDEO_STANDARD_PAL_B, "Slovenia"},  // 113
    {387, VIDEO_STANDARD_PAL_B, "Bosnia and Herzegovina"},  // 114
    {389, VIDEO_STANDARD_PAL_B, "F.Y.R.O.M. (Former Yugoslav Republic of Macedonia)"},  // 115
    {39, VIDEO_STANDARD_PAL_B, "Italy"},  // 116
    {39, VIDEO_STANDARD_PAL_B, "Vatican City"},  // 117
    {40, VIDEO_STANDARD_PAL_D, "Romania"},  // 118
    {41, VIDEO_STANDARD_PAL_B, "Switzerland"},  // 119
    {41, VIDEO_STANDARD_PAL_B, "Liechtenstein"},  // 120
    {420, VIDEO_STANDARD_PAL_D, "Czech Republic"},  // 121
    {421, VIDEO_STANDARD_PAL_B, "Slovak Republic"},  // 122
    {43, VIDEO_STANDARD_PAL_B, "Austria"},  // 123
    {44, VIDEO_STANDARD_PAL_I, "United Kingdom"},  // 124
    {45, VIDEO_STANDARD_PAL_B, "Denmark"},  // 125
    {46, VIDEO_STANDARD_PAL_B, "Sweden"},  // 126
    {47, VIDEO_STANDARD_PAL_B, "Norway"},  // 127
    {48, VIDEO_STANDARD_PAL_B, "Poland"},  // 128
    {49, VIDEO_STANDARD_PAL_B, "Germany"},  // 129
    {500, VIDEO_STANDARD_PAL_I, "Falkland Islands (Islas Malvinas)"},  // 130
    {501, VIDEO_STANDARD_NTSC_M, "Belize"},  // 131
    {502, VIDEO_STANDARD_NTSC_M, "Guatemala"},  // 132
    {503, VIDEO_STANDARD_NTSC_M, "El Salvador"},  // 133
    {504, VIDEO_STANDARD_NTSC_M, "Honduras"},  // 134
    {505, VIDEO_STANDARD_NTSC_M, "Nicaragua"},  // 135
    {506, VIDEO_STANDARD_NTSC_M, "Costa Rica"},  // 136
    {507, VIDEO_STANDARD_NTSC_M, "Panama"},  // 137
    {508, VIDEO_STANDARD_SECAM_K, "St. Pierre and Miquelon"},  // 138
    {509, VIDEO_STANDARD_NTSC_M, "Haiti"},  // 139
    {51, VIDEO_STANDARD_NTSC_M, "Peru"},  // 140
    {52, VIDEO_STANDARD_NTSC_M, "Mexico"},  // 141
    {53, VIDEO_STANDARD_NTSC_M, "Cuba"},  // 142
    {53, VIDEO_STANDARD_NTSC_M, "Guantanamo Bay"},  // 143
    {54, VIDEO_STANDARD_PAL_N, "Argentina"},  // 144
    {55, VIDEO_STANDARD_PAL_M, "Brazil"},  // 145
    {56, VIDEO_STANDARD_NTSC_M, "Chile"},  // 146
    {57, VIDEO_STANDARD_NTSC_M, "Colombia"},  // 147
    {58, VIDEO_STANDARD_NTSC_M, "Bolivarian Republic of Venezuela"},  // 148
    {590, VIDEO_STANDARD_SECAM_K, "Guadeloupe"},  // 149
    {590, VIDEO_STANDARD_NTSC_M, "French Antilles"},  // 150
    {591, VIDEO_STANDARD_PAL_N, "Bolivia"},  // 151
    {592, VIDEO_STANDARD_SECAM_K, "Guyana"},  // 152
    {593, VIDEO_STANDARD_NTSC_M, "Ecuador"},  // 153
    {594, VIDEO_STANDARD_SECAM_K, "French Guiana"},  // 154
    {595, VIDEO_STANDARD_PAL_N, "Paraguay"},  // 155
    {596, VIDEO_STANDARD_SECAM_K, "Martinique"},  // 156
    {597, VIDEO_STANDARD_NTSC_M, "Suriname"},  // 157
    {598, VIDEO_STANDARD_PAL_N, "Uruguay"},  // 158
    {599, VIDEO_STANDARD_NTSC_M, "Netherlands Antilles"},  // 159
    {60, VIDEO_STANDARD_PAL_B, "Malaysia"},  // 160
    {61, VIDEO_STANDARD_PAL_B, "Australia"},  // 161
    {61, VIDEO_STANDARD_NTSC_M, "Cocos-Keeling Islands"},  // 162
    {62, VIDEO_STANDARD_PAL_B, "Indonesia"},  // 163
    {63, VIDEO_STANDARD_NTSC_M, "Philippines"},  // 164
    {64, VIDEO_STANDARD_PAL_B, "New Zealand"},  // 165
    {65, VIDEO_STANDARD_PAL_B, "Singapore"},  // 166
    {66, VIDEO_STANDARD_PAL_B, "Thailand"},  // 167
    {670, VIDEO_STANDARD_NTSC_M, "Saipan Island"},  // 168
    {670, VIDEO_STANDARD_NTSC_M, "Rota Island"},  // 169
    {670, VIDEO_STANDARD_NTSC_M, "Tinian Island"},  // 170
    {671, VIDEO_STANDARD_NTSC_M, "Guam"},  // 171
    {672, VIDEO_STANDARD_NTSC_M, "Christmas Island"},  // 172
    {672, VIDEO_STANDARD_NTSC_M, "Australian Antarctic Territory"},  // 173
    {672, VIDEO_STANDARD_PAL_B, "Norfolk Island"},  // 174
    {673, VIDEO_STANDARD_PAL_B, "Brunei"},  // 175
    {674, VIDEO_STANDARD_NTSC_M, "Nauru"},  // 176
    {675, VIDEO_STANDARD_PAL_B, "Papua New Guinea"},  // 177
    {676, VIDEO_STANDARD_NTSC_M, "Tonga"},  // 178
    {677, VIDEO_STANDARD_NTSC_M, "Solomon Islands"},  // 179
    {678, VIDEO_STANDARD_NTSC_M, "Vanuatu"},  // 180
    {679, VIDEO_STANDARD_NTSC_M, "Fiji Islands"},  // 181
    {680, VIDEO_STANDARD_NTSC_M, "Palau"},  // 182
    {681, VIDEO_STANDARD_SECAM_K, "Wallis and Futuna Islands"},  // 183
    {682, VIDEO_STANDARD_PAL_B, "Cook Islands"},  // 184
    {683, VIDEO_STANDARD_NTSC_M, "Niue"},  // 185
    {684, VIDEO_STANDARD_NTSC_M, "Territory of American Samoa"},  // 186
    {685, VIDEO_STANDARD_PAL_B, "Samoa"},  // 187
    {686, VIDEO_STANDARD_PAL_B, "Kiribati Republic"},  // 188
    {687, VIDEO_STANDARD_SECAM_K, "New Caledonia"},  // 189
    {688, VIDEO_STANDARD_NTSC_M, "Tuvalu"},  // 190
    {689, VIDEO_STANDARD_SECAM_K, "French Polynesia"},  // 191
    {690, VIDEO_STANDARD_NTSC_M, "Tokelau"},  // 192
    {691, VIDEO_STANDARD_NTSC_M, "Micronesia"},  // 193
    {692, VIDEO_STANDARD_NTSC_M, "Marshall Islands"},  // 194
    {7, VIDEO_STANDARD_SECAM_D, "Russia"},  // 195
    {7, VIDEO_STANDARD_SECAM_D, "Kazakhstan"},  // 196
    {7, VIDEO_STANDARD_SECAM_D, "Kyrgyzstan"},  // 197
    {7, VIDEO_STANDARD_SECAM_D, "Tajikistan"},  // 198
    {7, VIDEO_STANDARD_SECAM_D, "Turkmenistan"},  // 199
    {7, VIDEO_STANDARD_SECAM_D, "Uzbekistan"},  // 200
    {81, VIDEO_STANDARD_NTSC_M_J, "Japan"},  // 201
    {82, VIDEO_STANDARD_NTSC_M, "Korea (South)"},  // 202
    {84, VIDEO_STANDARD_NTSC_M, "Vietnam"},  // 203
    {850, VIDEO_STANDARD_SECAM_D, "Korea (North)"},  // 204
    {852, VIDEO_STANDARD_PAL_I, "Hong Kong SAR"},  // 205
    {853, VIDEO_STANDARD_PAL_I, "Macao SAR"},  // 206
    {855, VIDEO_STANDARD_PAL_B, "Cambodia"},  // 207
    {856, VIDEO_STANDARD_PAL_B, "Laos"},  // 208
    {86, VIDEO_STANDARD_PAL_D, "China"},  // 209
    {871, VIDEO_STANDARD_NTSC_M, "INMARSAT (Atlantic-East)"},  // 210
    {872, VIDEO_STANDARD_NTSC_M, "INMARSAT (Pacific)"},  // 211
    {873, VIDEO_STANDARD_NTSC_M, "INMARSAT (Indian)"},  // 212
    {874, VIDEO_STANDARD_NTSC_M, "INMARSAT (Atlantic-West)"},  // 213
    {880, VIDEO_STANDARD_PAL_B, "Bangladesh"},  // 214
    {886, VIDEO_STANDARD_NTSC_M, "Taiwan"},  // 215
    {90, VIDEO_STANDARD_PAL_B, "Turkey"},  // 216
    {91, VIDEO_STANDARD_PAL_B, "India"},  // 217
    {92, VIDEO_STANDARD_PAL_B, "Pakistan"},  // 218
    {93, VIDEO_STANDARD_PAL_B, "Afghanistan"},  // 219
    {94, VIDEO_STANDARD_PAL_B, "Sri Lanka"},  // 220
    {95, VIDEO_STANDARD_NTSC_M, "Myanmar"},  // 221
    {960, VIDEO_STANDARD_PAL_B, "Maldives"},  // 222
    {961, VIDEO_STANDARD_SECAM_B, "Lebanon"},  // 223
    {962, VIDEO_STANDARD_PAL_B, "Jordan"},  // 224
    {963, VIDEO_STANDARD_SECAM_B, "Syria"},  // 225
    {964, VIDEO_STANDARD_SECAM_B, "Iraq"},  // 226
    {965, VIDEO_STANDARD_PAL_B, "Kuwait"},  // 227
    {966, VIDEO_STANDARD_SECAM_B, "Saudi Arabia"},  // 228
    {967, VIDEO_STANDARD_PAL_B, "Yemen"},  // 229
    {968, VIDEO_STANDARD_PAL_B, "Oman"},  // 230
    {971, VIDEO_STANDARD_PAL_B, "United Arab Emirates"},  // 231
    {972, VIDEO_STANDARD_PAL_B, "Israel"},  // 232
    {973, VIDEO_STANDARD_PAL_B, "Bahrain"},  // 233
    {974, VIDEO_STANDARD_PAL_B, "Qatar"},  // 234
    {975, VIDEO_STANDARD_NTSC_M, "Bhutan"},  // 235
    {976, VIDEO_STANDARD_SECAM_D, "Mongolia"},  // 236
    {977, VIDEO_STANDARD_PAL_B, "Nepal"},  // 237
    {98, VIDEO_STANDARD_SECAM_B, "Iran"},  // 238
    {994, VIDEO_STANDARD_SECAM_D, "Azerbaijan"},  // 239
    {995, VIDEO_STANDARD_SECAM_D, "Georgia"},  // 240
};

}  // namespace

// Returns the row at a position in the table, or null when there is none, so callers must test the
// result. Index 129 gives Germany with the number 49, whereas index 49 gives Equatorial Guinea.
// The first number could not serve as a key, because it repeats: 7 stands in six rows, and 269
// belongs to Mayotte Island with SECAM_K and also to Comoros with NTSC_M. Names repeat too: Canada
// is at 7 and at 23.
const CountryRow* FindCountryRow(int index) {
  // Both bounds are tested before the address is taken: -1 gives null, 0 gives the USA, and
  // kCountryCount itself is already outside. The pointer leads into static storage, so it stays
  // valid while the program runs and must not be freed.
  return index >= 0 && index < kCountryCount ? &kCountries[index] : nullptr;
}
