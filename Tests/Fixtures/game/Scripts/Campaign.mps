Scripts\campaign.scr
