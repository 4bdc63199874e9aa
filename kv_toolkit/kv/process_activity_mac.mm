// Built on macOS only, without ARC: the holder owns each token by an explicit
// retain, released when the activity ends.
#include <kv/process_activity.h>

#import <Foundation/Foundation.h>

namespace kv::process_activity {

token begin(std::uint64_t options, QString const& reason)
{
    @autoreleasepool {
        id<NSObject> activity = [[NSProcessInfo processInfo] beginActivityWithOptions:(NSActivityOptions)options
                                                                               reason:reason.toNSString()];
        [activity retain];
        return (void*)activity;
    }
}

void end(token activity)
{
    @autoreleasepool {
        id<NSObject> object = (id<NSObject>)activity;
        [[NSProcessInfo processInfo] endActivity:object];
        [object release];
    }
}

} // namespace kv::process_activity
