// The campaigns the main menu starts: "New Campaign" plays the first one.
Scripts\Campaign\campaign.scr
