#ifndef PLATFORM_UIKIT_CG_GEOMETRY_H_
#define PLATFORM_UIKIT_CG_GEOMETRY_H_

// Stand-in for the platform's plain geometry records: doubles, no behaviour.

typedef double CGFloat;

struct CGPoint {
    CGFloat x = 0.0;
    CGFloat y = 0.0;
};

struct CGSize {
    CGFloat width = 0.0;
    CGFloat height = 0.0;
};

// Origin (top-left corner) and size.
struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{CGPoint{x, y}, CGSize{width, height}};
}

#endif  // PLATFORM_UIKIT_CG_GEOMETRY_H_
