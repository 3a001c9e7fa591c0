create table public.t(id integer primary key, a bigint, b varchar(40), c text default 'y',
                      d numeric(12,2), e integer not null default 0, g char(3) default 'zz',
                      added date default current_date, n integer not null default 5);
