/*
 * Holds one built-in plant description as text and turns it into a Plant on request.
 * DefaultPlantText returns the text itself, and DefaultPlant passes that same text to ParsePlant,
 * so the two cannot differ. The text is the only place to edit: machines contain processes,
 * processes contain services and their listings, and listings contain records. Listing paths and
 * the record names that lead to them have to agree, since a listing is found by its path, without
 * case.
 */
#include "simnet/DefaultPlant.h"

#include "simnet/PlantParser.h"

namespace simnet {

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed. Lines starting with # are part of the returned text, not C++ comments. The text starts
// right after the opening parenthesis, so its first line is not blank.
const char* DefaultPlantText()
{
    // The raw literal keeps backslashes and quotes as typed. Order matters: a record names no
    // listing, so it belongs to the listing or items line above it. An items line without records
    // still counts: Mixer\Tanks\T2 is found with an empty list, while a path without such a line
    // has no listing to find. ItemHost's items carry Packer's path because the item browser looks
    // up the browse path first. Some numbers sit at the edge of a range: 4000000000 does not fit a
    // signed 32-bit integer, and 18446744073709551615 is the largest unsigned 64-bit one.
    return u8R"plant(# The default plant: three machines on the network and one that is only advertised.

advertise CONTROL-ROOM flags=0x1
advertise PLANT-NORTH flags=0x3 detail="Nordhalle – Linie 1" id={6B29FC40-CA47-1067-B31D-00DD010662DA}
advertise PLANT-SOUTH flags=0x1
advertise OFFLINE-7 flags=0x1

# The local machine: the class-ads service, a process manager with an item browser, services
# the browser hides and refuses, and a process whose name needs quotes in a path.
machine CONTROL-ROOM local

process VeltoClassifieds
service CLASSADS version=2 reply=0x87

process Mixer
service PROCESS version=2
service ZEZIRIVADI_BROWSER version=1

listing "\\CONTROL-ROOM\Mixer" reply=17
record type=1 name="\\PLANT-SOUTH" sep="\\" extra="0=1" text="neighbour machine"
record type=2 name="\\CONTROL-ROOM\'Filler.A'" sep="\" text="process behind a quoted name"
record type=3 name="\\CONTROL-ROOM\Mixer\Internal" sep="\"
record type=4 name="\\CONTROL-ROOM\Mixer\Recipes" sep="\" number=2 text="recipes"
record type=4 name="\\CONTROL-ROOM\Mixer\Broken" sep="\" text="a listing that fails"
record type=5 name="\\CONTROL-ROOM\Mixer\Tanks" sep="\" text="tanks"
record type=6 name="\\CONTROL-ROOM\Mixer\Valves" sep="\"
record type=7 name="\\CONTROL-ROOM\Mixer\Pumps" sep="\"
record type=8 name="\\CONTROL-ROOM\Mixer\Setpoint" sep="\" number=4000000000 word1=1 word2=2 word3=3 word4=4 quad1=0x0123456789ABCDEF quad2=18446744073709551615 quad3=42 extra="0=1,unit=kg" text="Sollwert" data=00FF10203040A5 reserved=0xA5
record type=10 name="\\CONTROL-ROOM\Mixer\Alarm" sep="\" text="shown, not browsable"
record type=17 name="\\CONTROL-ROOM\Mixer\Trend" sep="\"
record type=24 name="\\CONTROL-ROOM\Mixer\Report" sep="\"
record type=0 name="\\CONTROL-ROOM\Mixer\Type0" sep="\"
record type=9 name="\\CONTROL-ROOM\Mixer\Type9" sep="\"
record type=25 name="\\CONTROL-ROOM\Mixer\Type25" sep="\"
record type=26 name="\\CONTROL-ROOM\Mixer\Type26" sep="\"
record type=300 name="\\CONTROL-ROOM\Mixer\Type300" sep="\"

listing "\\CONTROL-ROOM\Mixer\Recipes" reply=19
record type=8 name="\\CONTROL-ROOM\Mixer\Recipes\Bread" sep="\" text="a newer service's longer record" fixed=80 pad=12
record type=8 name="\\CONTROL-ROOM\Mixer\Recipes\A recipe with a name longer than thirty-two bytes" sep="\"
record type=8 name="\\CONTROL-ROOM\Mixer\Recipes\Manual" sep="\" text="Page " textlen=5000
record type=8 name="\\CONTROL-ROOM\Mixer\Recipes\配料" sep="\" text="配料表" extra="0=2"
record type=8 mask=0 number=7 word1=9

listing "\\CONTROL-ROOM\Mixer\Broken" status=0x80004005

items "\\CONTROL-ROOM\Mixer\Tanks"
record type=5 name="\\CONTROL-ROOM\Mixer\Tanks\T1" sep="\" text="tank 1"
record type=7 name="\\CONTROL-ROOM\Mixer\Tanks\T2" sep="\" text="tank 2"
record type=8 name="\\CONTROL-ROOM\Mixer\Tanks\Level" sep="\" quad1=1234 data=0A0B
items "\\CONTROL-ROOM\Mixer\Tanks\T1"
record type=8 name="\\CONTROL-ROOM\Mixer\Tanks\T1\Temperature" sep="\" text="🌡 °C"
items "\\CONTROL-ROOM\Mixer\Tanks\T2"
items "\\CONTROL-ROOM\Mixer\Valves"
record type=8 name="\\CONTROL-ROOM\Mixer\Valves\V1" sep="\"
items "\\CONTROL-ROOM\Mixer\Pumps"
record type=8 name="\\CONTROL-ROOM\Mixer\Pumps\P1" sep="\"

process Filler.A
service PROCESS version=1
listing "\\CONTROL-ROOM\'Filler.A'"
record type=8 name="\\CONTROL-ROOM\'Filler.A'\Count" sep="\" number=12

process Alarms
service AlarmServer

process Lock
service MARLOCK

process Historian
service HISTORIAN

# A machine whose process manager redirects to an item browser in another process, and a
# process with listings of thousands of records over several replies.
machine PLANT-NORTH

process Packer
service PROCESS version=1
resolve "\\PLANT-NORTH\Packer" machine=PLANT-NORTH process=ItemHost service=ZEZIRIVADI_BROWSER item="Packer"
resolve "\\PLANT-NORTH\Packer\Sealed" machine=PLANT-NORTH process=ItemHost service=ZEZIRIVADI_BROWSER
resolve "\\PLANT-NORTH\Packer\Gone" status=0x80004005

process ItemHost
service ZEZIRIVADI_BROWSER version=2
items "\\PLANT-NORTH\Packer"
record type=5 name="\\PLANT-NORTH\Packer\Line1" sep="\" text="line 1"
record type=6 name="\\PLANT-NORTH\Packer\Sealed" sep="\"
record type=8 name="\\PLANT-NORTH\Packer\Speed" sep="\" number=120 pad=3
items "\\PLANT-NORTH\Packer\Line1" chunk=250
generate count=2000 type=8 name="\\PLANT-NORTH\Packer\Line1\Box{n}" sep="\" number={n}
items "\\PLANT-NORTH\Packer\Sealed"
record type=8 name="\\PLANT-NORTH\Packer\Sealed\Count" sep="\"

process Big
service PROCESS version=1
listing "\\PLANT-NORTH\Big" chunk=500
generate count=5000 type=8 name="\\PLANT-NORTH\Big\Tag{n}" sep="\" number={n} text="Tag {n}"

# A machine with names beyond Latin-1.
machine PLANT-SOUTH

process Kühlung
service PROCESS version=2
listing "\\PLANT-SOUTH\Kühlung"
record type=4 name="\\PLANT-SOUTH\Kühlung\Ёмкости" sep="\" text="Behälter"
listing "\\PLANT-SOUTH\Kühlung\Ёмкости"
generate count=3 type=8 name="\\PLANT-SOUTH\Kühlung\Ёмкости\Ёмкость-{n}" sep="\" text="タンク {n}"
)plant";
}

// Parses anew on every call, so each caller gets a Plant of its own. A mistake in the text shows
// only here at run time, not when compiling.
Plant DefaultPlant() { return ParsePlant(DefaultPlantText()); }

}  // namespace simnet
