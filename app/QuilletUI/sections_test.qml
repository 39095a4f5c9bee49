import QtQuick
import QtTest
import QuilletUI
import SectionsTest
import "TestSteps.js" as Steps

// The credits and artist sections drawn off screen, loading from the stub server: what each
// state shows, the per-track part, the artist links and the pages opened.
Item {
    id: host
    width: 600
    height: 800

    function name(text, artistId, detail, tracks) {
        return { name: text, artistId: artistId === undefined ? null : artistId,
                 detail: detail === undefined ? null : detail, mbid: null, tracks: tracks || [] }
    }
    function credits(albumId, releaseUrl, album, tracks) {
        return JSON.stringify({ albumId: albumId, fetchedAt: 1, releaseId: "r",
                                releaseUrl: releaseUrl, album: album, tracks: tracks })
    }
    function about(fields) {
        const record = { artistId: 1, mbid: null, kind: null, country: null, begin: null,
                         end: null, disambiguation: null, bio: null, bioLang: null,
                         bioSource: null, note: null, fetchedAt: 1, links: [] }
        return JSON.stringify(Object.assign(record, fields))
    }

    Component {
        id: creditsSection
        AlbumCreditsSection {
            width: 600
        }
    }
    SignalSpy { id: opened; signalName: "artistOpened" }
    Component {
        id: aboutSection
        ArtistAboutSection { width: 500 }
    }

    TestCase {
        name: "AlbumCreditsSection"
        when: windowShown

        function loaded(albumId, body) {
            Harness.reply("GET", "/api/albums/" + albumId + "/credits", 200, body)
            const model = Harness.creditsModel(albumId)
            const view = createTemporaryObject(creditsSection, host, { credits: model })
            tryVerify(() => !model.loading, 30000)
            return view
        }

        function test_groups_with_links_and_the_per_track_part() {
            const view = loaded(11, host.credits(11, "https://musicbrainz.org/release/r-11", [
                { role: "composer", names: [host.name("Nadia", 31, "piano", ["1", "3"]),
                                            host.name("Otto")] },
                { role: "mix", names: [host.name("Quinn")] },
            ], [
                { position: "1", title: "Dawn", trackId: null, credits: [
                    { role: "composer", names: [host.name("Nadia", 31, "piano")] }] },
            ]))
            compare(view.credits.content, AlbumCreditsSectionModel.Groups)
            verify(findChild(view, "groups").visible)
            verify(!findChild(view, "lookingUp").visible)
            verify(!findChild(view, "noCredits").visible)
            verify(findChild(view, "releaseLinks").visible)

            // The credited artist is a link that asks for the artist; the other name is plain.
            const links = Steps.allChildren(view).filter(
                item => item.objectName === "creditedArtist" && item.visible)
            compare(links.map(link => link.text), ["Nadia"])
            opened.target = view
            mouseClick(links[0])
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], 31)
            verify(textShown(view, "COMPOSER"))
            verify(textShown(view, "piano · Tracks 1, 3"))
            verify(textShown(view, "Otto"))

            const trackPart = findChild(view, "trackCredits")
            verify(findChild(view, "byTrack").visible)
            verify(!trackPart.visible)
            mouseClick(findChild(view, "disclosure"))
            verify(trackPart.visible)
            verify(view.credits.showTracks)
            verify(textShown(view, "1. Dawn"))

            mouseClick(findChild(view, "musicBrainzLink"))
            compare(Harness.opened[Harness.opened.length - 1], "https://musicbrainz.org/release/r-11")
        }

        function test_no_album_credits_offers_no_track_part() {
            const view = loaded(12, host.credits(12, "https://musicbrainz.org/release/r-12", [], [
                { position: "1", title: "Dawn", trackId: null, credits: [
                    { role: "producer", names: [host.name("Sol")] }] },
            ]))
            verify(findChild(view, "noCredits").visible)
            verify(!findChild(view, "groups").visible)
            verify(!findChild(view, "byTrack").visible)
            verify(findChild(view, "releaseLinks").visible)
        }

        function test_failure_then_try_again() {
            Harness.reply("GET", "/api/albums/13/credits", 404,
                          JSON.stringify({ error: "Album has no release; use Find Album Info" }))
            const model = Harness.creditsModel(13)
            const view = createTemporaryObject(creditsSection, host, { credits: model })
            tryVerify(() => model.content === AlbumCreditsSectionModel.Failed, 30000)
            const failure = findChild(view, "failure")
            verify(failure.visible)
            compare(findChild(view, "errorText").text,
                    "This album is not linked to a MusicBrainz release yet. Use Find Album Info… to choose it, then credits appear here.")
            verify(!findChild(view, "releaseLinks").visible)

            Harness.reply("POST", "/api/albums/13/credits", 200,
                          host.credits(13, "https://musicbrainz.org/release/r-13",
                                       [{ role: "producer", names: [host.name("Sol")] }], []))
            const before = Harness.requestCount
            mouseClick(findChild(view, "tryAgain"))
            tryVerify(() => model.content === AlbumCreditsSectionModel.Groups, 30000)
            compare(Harness.request(before), "POST /api/albums/13/credits")
            verify(!failure.visible)
            verify(!findChild(view, "byTrack").visible)
        }

        function textShown(root, text) {
            for (const item of Steps.allChildren(root)) {
                if (item.text === text && item.visible)
                    return true
            }
            return false
        }
    }

    TestCase {
        name: "ArtistAboutSection"
        when: windowShown

        function test_card_with_facts_bio_and_chips() {
            Harness.reply("GET", "/api/artists/21/about", 200, host.about({
                kind: "Group", country: "SE", begin: "1972", bio: "A group.",
                bioSource: "https://en.wikipedia.org/wiki/G",
                links: [{ kind: "wikipedia", url: "https://en.wikipedia.org/wiki/G" },
                        { kind: "official", url: "https://g.example" },
                        { kind: "soundcloud", url: "https://soundcloud.com/g" }] }))
            const model = Harness.aboutModel(21)
            const view = createTemporaryObject(aboutSection, host, { about: model })
            tryVerify(() => view.visible, 30000)
            verify(view.height > 0)
            compare(findChild(view, "facts").text, "Group · SE · Since 1972")
            compare(findChild(view, "bio").text, "A group.")
            verify(findChild(view, "bioSource").visible)
            compare(findChild(view, "chips").children.length, 3)  // two chips and the repeater

            const moreLess = findChild(view, "moreLess")
            compare(moreLess.text, "More")
            mouseClick(moreLess)
            compare(moreLess.text, "Less")
            verify(model.expanded)

            mouseClick(findChild(view, "bioSource"))
            compare(Harness.opened[Harness.opened.length - 1], "https://en.wikipedia.org/wiki/G")
        }

        function test_nothing_to_say_takes_no_space() {
            Harness.reply("GET", "/api/artists/22/about", 200, host.about({
                note: "no data", links: [{ kind: "official", url: "https://g.example" }] }))
            const model = Harness.aboutModel(22)
            let answered = false
            model.changed.connect(() => answered = true)
            const view = createTemporaryObject(aboutSection, host, { about: model })
            tryVerify(() => answered, 30000)
            verify(!view.visible)
            compare(view.height, 0)
        }

        function test_bio_without_a_web_source_shows_the_button_alone() {
            Harness.reply("GET", "/api/artists/23/about", 200,
                          host.about({ bio: "B", bioSource: "see the article" }))
            const model = Harness.aboutModel(23)
            const view = createTemporaryObject(aboutSection, host, { about: model })
            tryVerify(() => view.visible, 30000)
            verify(findChild(view, "moreLess").visible)
            verify(!findChild(view, "bioSource").visible)
            verify(!findChild(view, "chips").visible)
        }
    }
}
