// Campaigns added beside the shipped ones.
Scripts\Campaign\custom.scr
