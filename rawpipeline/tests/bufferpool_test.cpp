#include <bayerline/bufferpool.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

cv::Mat pooled(int rows, int cols, int type)
{
    cv::Mat m;
    bufferpool::use(m);
    m.create(rows, cols, type);
    return m;
}

TEST(BufferPool, BufferGivenBackServesTheNextRequestOfItsByteSize)
{
    cv::Mat first = pooled(1000, 1000, CV_16UC3);
    const uchar *data = first.data;
    first.release();
    const cv::Mat otherSize = pooled(1000, 999, CV_16UC3);
    EXPECT_NE(otherSize.data, data);
    cv::Mat sameBytes = pooled(1500, 1000, CV_16UC2);
    EXPECT_EQ(sameBytes.data, data);
    // A view keeps the buffer out of the pool until it lets go too.
    cv::Mat view = sameBytes(cv::Rect(0, 0, 10, 10));
    const size_t kept = bufferpool::keptBuffers();
    sameBytes.release();
    EXPECT_EQ(bufferpool::keptBuffers(), kept);
    view.release();
    EXPECT_GE(bufferpool::keptBuffers(), std::min<size_t>(kept + 1, 3));
}

TEST(BufferPool, KeepsOnlyTheLastFewLargeBuffers)
{
    std::vector<cv::Mat> large;
    for (int i = 0; i < 5; ++i)
        large.push_back(pooled(700 + i, 700, CV_8UC3));
    large.clear();
    EXPECT_EQ(bufferpool::keptBuffers(), 3u);
    // The two given back first went to the system.
    const cv::Mat oldest = pooled(700, 700, CV_8UC3);
    EXPECT_EQ(bufferpool::keptBuffers(), 3u);
    const cv::Mat newest = pooled(704, 700, CV_8UC3);
    EXPECT_EQ(bufferpool::keptBuffers(), 2u);

    pooled(10, 10, CV_8UC3).release(); // too small to keep
    EXPECT_EQ(bufferpool::keptBuffers(), 2u);
}

} // namespace
