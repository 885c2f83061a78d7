// Initialisation from QVDM.INI, the services' NEWS files and MarketStatus.ini.
#include <gtest/gtest.h>

#include "base/xdate.h"
#include "news/internal/news_module.h"
#include "news/tests/news_fixture.h"

namespace {

using newstest::NewsRoot;

TEST(NewsConfig, InitialisationBuildsTheServicesTheFilesName) {
    struct Case {
        const char* name;
        std::string services;
        std::string news_lines;
        std::string cat_ids_1, short_names_1;  // NEWS_01
        bool ok;
        std::vector<unsigned char> ids;
    };
    // Service ids are read as hexadecimal: 1F is 0x1F, and 100 would be 256, more than a byte
    // holds. The ids come back in ascending order, whatever their order in the file: 0A, b, 1F, 01
    // gives 01, 0A, 0B, 1F.
    const Case cases[] = {
        {"repeats, zero, out of range and non-numbers skipped",
         "1,2,2,0,100,x1",
         "",
         "1 2",
         "A B",
         true,
         {1, 2}},
        {"every separator and hex digits", "0A.b\t1F 01", "", "", "", true, {0x01, 0x0A, 0x0B, 0x1F}},
        {"empty list still initialises", "", "", "", "", true, {}},
        {"CatId and SHORTNAME of different lengths", "1,2", "", "1,2,3", "A,B", false, {}},
        {"DATA_FROM 1 with an empty password",
         "1",
         "DATA_FROM=1\nNEWS_Provider=p\nNEWS_DataSource=s\n"
         "NEWS_Catalog=c\nNEWS_UserID=u\nNEWS_Password=\n",
         "",
         "",
         false,
         {}},
        {"DATA_FROM 1 with every key (the database need not be up)",
         "1",
         "DATA_FROM=1\nNEWS_Provider=NoSuchDriver\nNEWS_DataSource=s\nNEWS_Catalog=c\nNEWS_UserID=u\n"
         "NEWS_Password=p\n",
         "",
         "",
         true,
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root is rebuilt for each case, and its destructor uninitialises the module, so
        // neither files nor services carry over.
        NewsRoot root;
        root.qvdm(c.services, c.news_lines);
        root.categories(1, c.cat_ids_1, c.short_names_1);
        // Service 2 has one id and one name, so a failure in the case of different lengths comes
        // from service 1, with three ids against two names.
        root.categories(2, "7", "G");
        EXPECT_EQ(NEWSAPI_bInitialize(), c.ok);
        // The 99 must be gone afterwards: the call replaces the list, also when initialisation
        // failed and there is nothing to return.
        std::vector<unsigned char> ids{99};
        EXPECT_TRUE(NEWSAPI_bGetAllServiceID(ids));
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(CNewsModule::GetOrCreate()->is_started(), c.ok);
    }
}

TEST(NewsConfig, CategoriesComeInFileOrderAndUnknownServicesEmptyTheLists) {
    NewsRoot root;
    root.qvdm("1");
    // Commas and blanks both separate, and the two blanks before All do not produce an empty name.
    // The ids keep the order 3, 10, 0 and are not sorted.
    root.categories(1, "3 10,0", "Stocks, Funds  All");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    std::vector<std::string> ids{"x"}, names{"y"};
    ASSERT_TRUE(NEWSAPI_GetNewsCatId(ids, names, 1));
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "10", "0"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Stocks", "Funds", "All"}));
    // Service 2 is not in NEWS_SERVICE. The lists still hold the three entries of service 1 here,
    // so the checks below show that a failed call empties them.
    EXPECT_FALSE(NEWSAPI_GetNewsCatId(ids, names, 2));
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(names.empty());
}

TEST(NewsConfig, BeforeInitialisationNothingIsConfigured) {
    NewsRoot root;
    std::vector<unsigned char> ids{5};
    EXPECT_TRUE(NEWSAPI_bGetAllServiceID(ids));
    EXPECT_TRUE(ids.empty());
    qvb::recordset out;
    EXPECT_FALSE(NEWSAPI_bGetHeadline(out, 1, 0, qvb::xdate(0), true));
    // A failed story read must leave the caller's text alone, unlike the id list above, which is
    // emptied.
    std::string text = "kept";
    EXPECT_FALSE(NEWSAPI_bGetNewsStory(text, 1, qvb::xdate(20080301), 1, true));
    EXPECT_EQ(text, "kept");
    // Both reads asked for the server's data, yet without a configured service no request may be
    // queued.
    EXPECT_TRUE(newstest::take_requests().empty());
}

TEST(NewsConfig, MarketStatusIniGivesTheStartingStateAndDate) {
    const uint32_t today = qvb::xdate::get_currdate().get_date();
    struct Case {
        std::string value;
        uint8_t state;
        uint32_t date;
    };
    // The value is a state and a date. With date 0 or 19700101 the state is kept and today is
    // used; a state with no date at all is not taken, so 2 alone gives state 0.
    const Case cases[] = {
        {"2,20080301", 2, 20080301}, {"2,0", 2, today}, {"2", 0, today}, {"", 0, today},
        {"1,19700101", 1, today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Empty=" + c.value);
        // A new root is needed for each value because market_status appends to the ini file
        // instead of rewriting it.
        NewsRoot root;
        root.qvdm("1");
        // Written before initialisation, which is when the starting state is taken from the file.
        root.market_status(1, c.value);
        ASSERT_TRUE(NEWSAPI_bInitialize());
        const qvb::ref_ptr<CQVNewsService> service = CNewsModule::GetOrCreate()->FindService(1);
        ASSERT_TRUE(service);
        EXPECT_EQ(service->GetMarketState(), c.state);
        EXPECT_EQ(service->GetMarketDate().get_date(), c.date);
    }
}

TEST(NewsConfig, ReinitialisationStartsAfreshAndUninitialisationDeletesTheModule) {
    NewsRoot root;
    root.qvdm("1,2");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    root.qvdm("3");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    std::vector<unsigned char> ids;
    NEWSAPI_bGetAllServiceID(ids);
    // Services 1 and 2 are gone: the second initialisation replaces the set and does not add to
    // it.
    EXPECT_EQ(ids, (std::vector<unsigned char>{3}));
    // Holding this pointer keeps the old module alive, so its state can still be read after
    // uninitialising, and a new module cannot be given the same address and pass for the old one.
    const std::shared_ptr<CNewsModule> before = CNewsModule::GetOrCreate();
    EXPECT_TRUE(NEWSAPI_bUninitialize());
    EXPECT_FALSE(before->is_started());
    EXPECT_NE(CNewsModule::GetOrCreate(), before);
    NEWSAPI_bGetAllServiceID(ids);
    EXPECT_TRUE(ids.empty());
}

}  // namespace
