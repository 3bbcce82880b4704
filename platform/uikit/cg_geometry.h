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

// 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct CGAffineTransform {
    CGFloat a = 0.0;
    CGFloat b = 0.0;
    CGFloat c = 0.0;
    CGFloat d = 0.0;
    CGFloat tx = 0.0;
    CGFloat ty = 0.0;
};

constexpr CGAffineTransform CGAffineTransformIdentity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

#endif  // PLATFORM_UIKIT_CG_GEOMETRY_H_
