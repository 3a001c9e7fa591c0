-- The master partitions the ledger by month instead of by year. The table cannot change in
-- place: it is created again, while its partition keeps its rows (it is detached first and
-- joins the new table again as its default partition).
create table so_cai (
    id integer,
    nam integer not null,
    thang integer not null
) partition by list (nam);
create table so_cai_2024 partition of so_cai for values in (2024);
insert into so_cai values (1, 2024, 2), (2, 2024, 3);
