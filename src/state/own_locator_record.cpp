#include "state/own_locator_record.h"

// The record lies in the initialised data and holds no address, so no
// load-time fix-up ever touches it: what the stub reads here is what mksfx
// wrote into the file. It is initialised as one object, never from a string
// constant, so that its signature occurs exactly once in the stub's file
// (the build checks that). Until mksfx fills it in, HeaderLength is 0 and a
// bare stub reports its header corrupt.
namespace {
volatile LocatorRecord ownLocatorRecord = {
    {'q', 'x', 'v', 0x01, 's', 'f', 'x', 0x02},
    0xFFFFFFFF,  // headerCrc
    0,           // headerLength
    0,           // settingsOffset
    0,           // endRecordOffset
};
}  // namespace

const volatile LocatorRecord& OwnLocatorRecord() {
    return ownLocatorRecord;
}
